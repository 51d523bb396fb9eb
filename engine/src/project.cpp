#include "project.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/same_entry.hpp"
#include "lib/unicode.hpp"
#include "lib/paths.hpp"
#include "naming/folder_name.hpp"
#include "naming/project_names.hpp"
#include "output.hpp"

namespace tovu::standin {
namespace {

// The marks deleting a project left in the settings: a deleted project's runs name no folder.
std::string forgotten_marks() {
  return forgotten_marks_in_settings(read_file_text(work_dir() / "settings.json").value_or(""));
}

// Whether each standard folder already in the project is one of Tovu's own.
bool standard_folders_own(const HeldFolder& project) {
  for (const char* sub : {"Highlight cut", "Clips", "Stills"}) {
    if (entry_status(project.fd.get(), sub) && !own_folder(project, sub, false)) return false;
  }
  return true;
}

// Project folders chosen by jobs still running, in any process: "<device>-<inode>.<file hash>"
// in the work folder, held locked (shared) by each job that chose the folder until it ends, so
// that a job of another video passes the folder over before any run records it. Folders are
// chosen one job at a time, under the lock of ".choosing" there.
fs::path claims_folder() { return work_dir() / "cache" / "project-claims"; }

std::string claim_key(const HeldFolder& folder) {
  struct stat st {};
  if (::fstat(folder.fd.get(), &st) != 0) return {};
  return std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".";
}

std::string claim_name(const std::string& key, const std::string& file_hash) {
  std::string hash;
  for (char c : file_hash) hash += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return key + hash;
}

// Whether a running job of another video holds the folder; claims left by ended jobs go.
bool claimed_by_other(const std::string& key, const std::string& file_hash) {
  const std::string mine = claim_name(key, file_hash);
  UniqueFd claims(::open(claims_folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!claims) return false;
  for (const auto& name : entry_names(claims.get()).value_or(std::vector<std::string>{})) {
    if (name.rfind(key, 0) != 0 || name == mine) continue;
    std::string error;
    auto free = FileLock::try_acquire(claims_folder() / name, error);
    if (!free && error.empty()) return true;
    if (free) ::unlink((claims_folder() / name).c_str());
  }
  return false;
}

// The claims this job holds, let go when it ends.
std::vector<FileLock>& held_claims() {
  static std::vector<FileLock> claims;
  return claims;
}

// The folder at a stored path when it is the user's own, reached by the walk: a link on the
// way is followed only where no other account could have put it (the user's own links in the
// user's own folders, as when a project was moved to another disk behind one).
std::optional<HeldFolder> found_own(const fs::path& path) {
  std::error_code ec;
  UniqueFd fd = walk_to_folder(path, ec);
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !users_own_folder(fd.get(), st)) {
    return std::nullopt;
  }
  return HeldFolder{std::move(fd), path};
}

// Whether `name` is `wanted` or a numbered form of it: "Name (2)", "Name (3)"...
bool is_numbered_form(const std::string& name, const std::string& wanted) {
  if (name == wanted) return true;
  const std::string head = wanted + " (";
  if (name.size() <= head.size() + 1 || name.compare(0, head.size(), head) != 0 ||
      name.back() != ')')
    return false;
  const std::string digits = name.substr(head.size(), name.size() - head.size() - 1);
  return !digits.empty() && digits[0] != '0' &&
         std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The folders the video's things were last made in, newest first: its live runs' output
// folders, and the project folders of its saved clips (a clip lies in "<project>/Clips").
std::vector<fs::path> recorded_folders(const sql::Database& db, const std::string& file_hash,
                                       const std::string& marks) {
  std::vector<std::pair<std::string, fs::path>> found;  // (when, folder)
  auto st = db.prepare("WITH marks AS (" + std::string(kForgottenMarks) +
                       ") SELECT r.created_at, r.output_dir FROM runs r LEFT JOIN marks m ON "
                       "m.file_hash = r.file_hash WHERE r.file_hash = :hash AND r.output_dir IS "
                       "NOT NULL AND " + run_above_mark("r", "m"));
  st.bind_named(":forgotten", marks);
  st.bind_named(":hash", file_hash);
  while (st.step()) found.emplace_back(st.opt_text(0).value_or(""), fs::path(st.text(1)));
  const auto text = read_file_text(work_dir() / "clips" / (file_hash + ".json"));
  const Json doc = text ? Json::parse(*text, nullptr, false) : Json();
  if (doc.is_object() && doc.contains("clips") && doc["clips"].is_array()) {
    for (const Json& clip : doc["clips"]) {
      if (!clip.is_object() || !clip.contains("saved") || !clip["saved"].is_object()) continue;
      const Json& saved = clip["saved"];
      if (!saved.contains("path") || !saved["path"].is_string()) continue;
      const fs::path in = fs::path(saved["path"].get<std::string>()).parent_path();
      if (in.filename() != "Clips") continue;
      const std::string at =
          saved.contains("at") && saved["at"].is_string() ? saved["at"].get<std::string>() : "";
      found.emplace_back(at, in.parent_path());
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<fs::path> folders;
  for (auto& [when, folder] : found)
    if (folder.is_absolute() && folder.has_filename() &&
        std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(std::move(folder));
  return folders;
}

// How many folders already at a project's name, not Tovu's own, are passed over before the
// job gives up: a drive where no folder would do is not filled with numbered names.
constexpr int kFoldersPassedOver = 10;

}  // namespace

std::string safe_name(const std::string& wanted, size_t max_bytes, const std::string& kept_end) {
  return folder_safe_name(wanted, max_bytes, kept_end).value_or("Tovu project" + kept_end);
}

HeldFolder project_folder(const sql::Database& db, const std::string& wanted_name,
                          const std::string& file_hash) {
  HeldFolder root = hold_folder(output_root());
  const std::string name = safe_name(wanted_name, name_bytes_allowed(root.fd.get()));
  std::error_code ec;
  fs::create_directories(claims_folder(), ec);
  std::string error;
  auto choosing = FileLock::acquire(claims_folder() / ".choosing", error);
  if (!choosing) throw JobError{1, "Tovu couldn't choose a project folder (" + error + ")."};
  const std::string marks = forgotten_marks();
  // The folder is this job's while it runs: no job of another video takes it meanwhile.
  auto hold_claim = [&](const std::string& key) {
    auto claim = FileLock::acquire_shared(claims_folder() / claim_name(key, file_hash), error);
    if (!claim) throw JobError{1, "Tovu couldn't choose a project folder (" + error + ")."};
    held_claims().push_back(std::move(*claim));
  };
  // A project keeps the folder its things were made in while that folder is there, wherever the
  // output folder is now: one of the wanted name (or a numbered form of it), Tovu's own, named
  // by no other video and chosen by no running job of another. Only a project without such a
  // folder takes one in the output folder of now.
  for (const fs::path& folder : recorded_folders(db, file_hash, marks)) {
    std::error_code walked;
    UniqueFd parent = walk_to_folder(folder.parent_path(), walked);
    const std::string candidate = folder.filename().string();
    if (!parent ||
        !is_numbered_form(candidate, safe_name(wanted_name, name_bytes_allowed(parent.get()))))
      continue;
    auto project = found_own(folder);
    const std::string key = project ? claim_key(*project) : "";
    if (!project || key.empty() || !standard_folders_own(*project) ||
        named_by_another_project(db, parent.get(), folder.parent_path(), candidate, file_hash,
                                 marks) ||
        claimed_by_other(key, file_hash))
      continue;
    hold_claim(key);
    return std::move(*project);
  }
  int passed_over = 0;
  std::string first, last;
  for (int n = 1; n <= 100000 && passed_over < kFoldersPassedOver; ++n) {
    const std::string candidate = numbered(name, n);
    if (named_by_another_project(db, root.fd.get(), root.path, candidate, file_hash, marks))
      continue;
    bool made = false;
    if (!entry_status(root.fd.get(), candidate)) {
      made = ::mkdirat(root.fd.get(), candidate.c_str(), 0755) == 0;
      if (!made && errno != EEXIST) {
        // A drive that is full or can only be read is named as such, as for every folder made.
        const int error = errno;
        if (auto text = drive_refused_text(root.path / candidate, error)) throw JobError{1, *text};
        throw JobError{1, "Tovu couldn't make the project folder \u201C" +
                              (root.path / candidate).string() + "\u201D (" +
                              std::system_category().message(error) + ")."};
      }
    }
    // A folder made just now is this job's; one found is taken when it is Tovu's own and no
    // running job of another video chose it.
    auto project = made ? own_folder_made(root, candidate) : own_folder(root, candidate, false);
    const std::string key = project ? claim_key(*project) : "";
    if (project && !key.empty() && (made || standard_folders_own(*project)) &&
        !claimed_by_other(key, file_hash)) {
      if (made) note_folder_made(root, candidate);
      hold_claim(key);
      return std::move(*project);
    }
    // Nothing is left behind: a folder made here and not used goes again.
    if (made) ::unlinkat(root.fd.get(), candidate.c_str(), AT_REMOVEDIR);
    ++passed_over;
    if (first.empty()) first = candidate;
    last = candidate;
  }
  throw JobError{1, "Tovu couldn't find a free name for the project folder in \u201C" +
                        root.path.string() + "\u201D: \u201C" + first + "\u201D to \u201C" +
                        last + "\u201D there are folders it can't use as its own."};
}

HeldFolder stored_own_folder(const fs::path& path) {
  if (auto folder = found_own(path)) return std::move(*folder);
  if (auto parent = found_own(path.parent_path()); parent && path.has_filename()) {
    return own_folder_or_fail(*parent, path.filename().string());
  }
  refuse_folder(path);
}

std::string numbered(const std::string& name, int n) {
  return n == 1 ? name : name + " (" + std::to_string(n) + ")";
}

ClaimedStem claim_free_stem(const HeldFolder& folder, const std::string& wanted,
                            const std::string& extension,
                            const std::function<bool(const std::string&)>& also_free,
                            const std::string& kept_end, const std::string& own) {
  const std::string name = safe_name(wanted, name_bytes_allowed(folder.fd.get()), kept_end);
  for (int n = 1; n <= 100000; ++n) {
    std::string stem = numbered(name, n);
    if (!own.empty() && stem == own) {
      auto file = std::make_unique<PartialFile>(folder, stem + extension, NameUse::Replace);
      return {std::move(stem), std::move(file), true};
    }
    if (also_free && !also_free(stem)) continue;
    try {
      auto file = std::make_unique<PartialFile>(folder, stem + extension, NameUse::New);
      return {std::move(stem), std::move(file)};
    } catch (const NameTaken&) {
    }
  }
  throw JobError{1, "Tovu couldn't find a free name for " + name + extension + " in \u201C" +
                        folder.path.string() + "\u201D."};
}

std::string free_cut_stem(const sql::Database& db, const HeldFolder& project,
                          const std::string& wanted) {
  std::string name = safe_name(wanted, name_bytes_allowed(project.fd.get()));
  for (int n = 1;; ++n) {
    std::string stem = numbered(name, n);
    if (cut_stem_free(db, project, stem)) return stem;
  }
}

namespace {

// Whether `name` is a file of the stem's (`folded`, through fold_case): "<stem>.<ext>",
// "<stem>_still<N>…", or a job's claim of one of them. Names compare by the one case fold, as the
// app's rename of a cut compares them on every drive alike: "talk.mp4" takes the stem "Talk".
bool of_stem(std::string name, const std::string& folded) {
  static const std::string claim = ".tovu-partial-claim-";
  if (name.rfind(claim, 0) == 0) name.erase(0, claim.size());
  name = fold_case(name);
  if (name.size() <= folded.size() || name.compare(0, folded.size(), folded) != 0) return false;
  const std::string rest = name.substr(folded.size());
  if (rest == ".mp4" || rest == ".srt" || rest == ".xml") return true;
  return rest.rfind("_still", 0) == 0 && rest.size() > 6 &&
         std::isdigit(static_cast<unsigned char>(rest[6]));
}

UniqueFd inner_folder(int folder, const char* name) {
  return UniqueFd(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool folder_holds_stem(int folder, const std::string& folded) {
  for (const auto& name : entry_names(folder).value_or(std::vector<std::string>{}))
    if (of_stem(name, folded)) return true;
  return false;
}

}  // namespace

bool cut_stem_free(const sql::Database& db, const HeldFolder& project, const std::string& stem) {
  UniqueFd cuts = inner_folder(project.fd.get(), "Highlight cut");
  UniqueFd stills = inner_folder(project.fd.get(), "Stills");
  UniqueFd discarded = stills ? inner_folder(stills.get(), "discarded") : UniqueFd();
  // Only a live job's claim counts: what dead jobs left there goes first.
  for (const UniqueFd* folder : {&cuts, &stills})
    if (*folder) remove_dead_partials(folder->get());
  const std::string folded = fold_case(stem);
  for (const UniqueFd* folder : {&cuts, &stills, &discarded})
    if (*folder && folder_holds_stem(folder->get(), folded)) return false;
  // A still recorded there, wherever its picture is now. LIKE only narrows the rows (it sets
  // aside the case of ASCII letters alone): another spelling of the folder is this one only on a
  // drive that folds case, and "talk" beside "Talk" is another project's.
  const fs::path stills_folder = project.path / "Stills";
  auto st = db.prepare("SELECT output_path FROM stills WHERE output_path LIKE ?1 ESCAPE '\\'");
  std::string pattern;
  for (char c : stills_folder.string() + "/") {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  st.bind(1, pattern + "%");
  while (st.step()) {
    const fs::path still(st.text(0));
    if (!of_stem(still.filename().string(), folded)) continue;
    for (fs::path in = still.parent_path(); in.has_relative_path(); in = in.parent_path())
      if (spells_folder(in, stills_folder)) return false;
  }
  return true;
}

}  // namespace tovu::standin
