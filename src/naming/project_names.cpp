#include "naming/project_names.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <system_error>

#include "lib/json.hpp"
#include "lib/json_fields.hpp"
#include "lib/opened_folder.hpp"
#include "lib/same_entry.hpp"

#include "folders/work_dir.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "lib/written_file.hpp"

namespace tovu {

std::string clean_display_name(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    Utf8Char c = next_char(name, i);
    if (c.code_point < 32 || (c.code_point >= 127 && c.code_point <= 159))
      out.push_back(' ');
    else
      out.append(name, i, c.size);
    i += c.size;
  }
  return out;
}

bool is_project_subfolder_name(const std::string& name) {
  return name == "Highlight cut" || name == "Clips" || name == "Stills";
}

std::string run_above_mark(const std::string& run, const std::string& marks) {
  return run + ".id > COALESCE(" + marks + ".runs_through, 0)";
}

std::string forgotten_marks_in_settings(const std::string& settings_text) {
  Json marks = Json::object();
  try {
    const ParsedJson parsed = parse_json(settings_text);
    const Json& settings = parsed.root;
    if (parsed.ok && settings.is_object() && settings.contains("forgotten") &&
        settings["forgotten"].is_object()) {
      for (const auto& [hash, record] : settings["forgotten"].items())
        if (record.is_object() && record.contains("runs_through") &&
            record["runs_through"].is_number_integer())
          marks[hash] = record["runs_through"];
    }
  } catch (const std::exception&) {
    return "{}";
  }
  return to_compact(marks);
}

namespace {

bool same_hash(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether a clips file of another video than `file_hash` in the work folder's `clips` (not those
// a deletion set aside) records a clip saved in `folder`: a file its record names (the video,
// captions or editor file) lies in a folder directly inside it, as "Clips" does.
bool holds_saved_clips_of_another(const std::filesystem::path& folder,
                                  const std::string& file_hash) {
  namespace fs = std::filesystem;
  const fs::path wanted = folder.lexically_normal();
  const std::string name = wanted.filename().string();
  std::error_code error;
  fs::directory_iterator it(resolve_work_dir() / "clips", error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() != ".json" || same_hash(path.stem().string(), file_hash)) continue;
    const std::optional<std::string> text = read_file_text(path);
    // Most files name no such folder: those are passed over before they are parsed.
    if (!text || text->find(name) == std::string::npos) continue;
    ParsedJson parsed;
    try {
      parsed = parse_json(*text);
    } catch (const std::exception&) {
      continue;
    }
    if (!parsed.ok) continue;
    if (any_saved_file(
            parsed.root, [&](const Json&, const Json&, const char*, const std::string& path) {
              return fs::path(path).lexically_normal().parent_path().parent_path() == wanted;
            }))
      return true;
  }
  return false;
}

}  // namespace

bool named_by_another_project(const sql::Database& db, int parent_fd,
                              const std::filesystem::path& parent, const std::string& name,
                              const std::string& file_hash, const std::string& marks) {
  auto st = db.prepare("WITH marks AS (" + std::string(kForgottenMarks) +
                       ") SELECT COUNT(*) FROM runs r LEFT JOIN marks m ON m.file_hash = "
                       "r.file_hash WHERE r.output_dir = :folder AND r.file_hash != :hash AND " +
                       run_above_mark("r", "m"));
  auto named = [&](const std::string& folder_name) {
    st.reset();
    // Named, all of them: the marks come first in the text.
    st.bind_named(":folder", (parent / folder_name).string());
    st.bind_named(":hash", file_hash);
    st.bind_named(":forgotten", marks);
    return (st.step() && st.int64(0) > 0) ||
           holds_saved_clips_of_another(parent / folder_name, file_hash);
  };
  if (named(name)) return true;
  const std::optional<std::string> listed = listed_name(parent_fd, name);
  if (listed && *listed != name && named(*listed)) return true;
  // The folder recorded under another path to it (the output folder picked again by where its
  // link leads) is the same folder: told by what the paths open, not by their text.
  const std::optional<struct stat> here = entry_status(parent_fd, name);
  if (!here || !S_ISDIR(here->st_mode)) return false;
  auto others = db.prepare("WITH marks AS (" + std::string(kForgottenMarks) +
                           ") SELECT DISTINCT r.output_dir FROM runs r LEFT JOIN marks m ON "
                           "m.file_hash = r.file_hash WHERE r.output_dir IS NOT NULL AND "
                           "r.file_hash != :hash AND " +
                           run_above_mark("r", "m"));
  others.bind_named(":hash", file_hash);
  others.bind_named(":forgotten", marks);
  while (others.step()) {
    // Through a link only the folders above differ: a folder of another name is never this one,
    // and is not looked at (its drive may be one that does not answer).
    const std::filesystem::path folder = others.text(0);
    const std::string other = folder.filename().string();
    if (other != name && (!listed || other != *listed)) continue;
    struct stat there {};
    if (::stat(folder.c_str(), &there) == 0 && identity_of(there) == identity_of(*here))
      return true;
  }
  return false;
}

std::filesystem::path find_free_folder_name(
    const std::filesystem::path& parent, const std::string& wanted,
    const std::optional<std::filesystem::path>& own,
    const std::function<bool(const std::string& name)>& taken) {
  std::filesystem::path candidate = parent / wanted;
  for (uint64_t n = 2;; ++n) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)) &&
        !(taken && taken(candidate.filename().string())))
      return candidate;
    if (own && resolved_path(candidate) == own) return candidate;
    // On a drive that folds case the name may reach the own folder spelt otherwise ("trip"
    // for "Trip"): only another folder takes it. The drive's own fold decides, not ours: where
    // the name reaches the very folder (device and inode, as exFAT and FAT keep them for every
    // spelling of an entry) it is the own one, whatever else is listed that our fold makes
    // alike ("ÜBER STRASSE" beside "Über Straße").
    if (own) {
      struct stat there {}, mine {};
      if (::lstat(candidate.c_str(), &there) == 0 && S_ISDIR(there.st_mode) &&
          ::lstat(own->c_str(), &mine) == 0 && identity_of(there) == identity_of(mine))
        return candidate;
      UniqueFd folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      auto listed = folder ? listed_name(folder.get(), candidate.filename().string()) : std::nullopt;
      if (listed && resolved_path(parent / *listed) == own) return candidate;
    }
    candidate = parent / (wanted + " (" + std::to_string(n) + ")");
  }
}

std::string default_extension(const std::optional<std::string>& extension) {
  return extension.value_or("mp4");
}

}  // namespace tovu
