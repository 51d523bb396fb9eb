// recut: render a run's highlight again from the cut as the user left it; restill: take a
// fresh still from a still's moment in place of the old one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <system_error>

#include "analysis.hpp"
#include "commands.hpp"
#include "db.hpp"
#include "files.hpp"
#include "folders/app_db.hpp"
#include "folders/cut_sql.hpp"
#include "knobs.hpp"
#include "lib/digest.hpp"
#include "lib/opened_folder.hpp"
#include "lib/written_file.hpp"
#include "look.hpp"
#include "media.hpp"
#include "naming/rename_journal.hpp"
#include "output.hpp"
#include "project.hpp"
#include "reel/reel_members.hpp"
#include "render.hpp"
#include "words.hpp"

namespace tovu::standin {
namespace {

struct CutMoment {
  int64_t id = 0;
  std::string file_hash;
  std::string source;
  int64_t start_ms = 0, end_ms = 0;
  size_t position = 0;
  double cx = 0.5;
};

std::string id_list(std::vector<int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::string text;
  for (int64_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

double mean_cx(const std::string& framing) {
  Json doc = Json::parse(framing, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("cx") || !doc["cx"].is_array()) {
    return 0.5;
  }
  double sum = 0;
  int count = 0;
  for (const auto& v : doc["cx"]) {
    if (v.is_number()) sum += v.get<double>(), ++count;
  }
  return count ? std::clamp(sum / count, 0.0, 1.0) : 0.5;
}

std::optional<Analysis> any_cached_analysis(const std::string& hash) {
  if (auto a = load_cached_analysis(hash, false)) return a;
  return load_cached_analysis(hash, true);
}

// A picture moved into "discarded": the folders held open and its names in them.
struct SetAside {
  HeldFolder from;
  std::string from_name;
  HeldFolder to;
  std::string to_name;
  // Back where it was, when its row cannot be written.
  void put_back() const { move_entry(to.fd.get(), to_name, from.fd.get(), from_name); }
};

// Moves the user's own picture into "discarded" beside it, made and opened inside the folder
// holding it (`stills` when it lies there), under its name or the first free numbered one, as
// the app drops a still. None when it stays where it was.
std::optional<SetAside> set_aside(const fs::path& picture, const HeldFolder& stills) {
  std::optional<HeldFolder> folder;
  try {
    folder = picture.parent_path() == stills.path
                 ? HeldFolder{UniqueFd(::fcntl(stills.fd.get(), F_DUPFD_CLOEXEC, 3)), stills.path}
                 : stored_own_folder(picture.parent_path());
  } catch (const JobError&) {
    return std::nullopt;
  }
  if (!folder->fd) return std::nullopt;
  const std::string name = picture.filename().string();
  auto status = entry_status(folder->fd.get(), name);
  if (!status || !S_ISREG(status->st_mode) || !users_own(folder->fd.get(), *status))
    return std::nullopt;
  auto discarded = own_folder(*folder, "discarded");
  if (!discarded) return std::nullopt;
  std::error_code ec;
  auto moved = move_entry_to_free_name(folder->fd.get(), name, discarded->fd.get(), ec,
                                       identity_of(*status));
  if (!moved) return std::nullopt;
  return SetAside{std::move(*folder), name, std::move(*discarded), *moved};
}

// Whether the file under a name of the run's (`there`, in `folder`) is the one the run's record
// (its settings' "written") says Tovu wrote for `key`: "cut" or "captions".
bool run_wrote(const Json& written, const char* key, const std::optional<struct stat>& there,
               int folder) {
  return there && S_ISREG(there->st_mode) && written.contains(key) &&
         still_written(written[key], *there, folder);
}

// Removes the run's own cut and captions of the stem from the folder, each while it is still the
// file the record says Tovu wrote.
void remove_superseded_cut(const HeldFolder& folder, const std::string& stem, const Json& written) {
  for (const auto& [key, extension] : {std::pair{"cut", ".mp4"}, std::pair{"captions", ".srt"}}) {
    const std::string name = stem + extension;
    const auto there = entry_status(folder.fd.get(), name);
    if (run_wrote(written, key, there, folder.fd.get()) &&
        !remove_entry_tree(folder.fd.get(), name, identity_of(*there)))
      log_line("recut: could not remove the earlier " + name);
  }
}

// The project folder of a run that recorded none (an older Tovu's): the video's, named after it
// as its first run named it.
HeldFolder run_project_folder(const sql::Database& db, const std::string& source,
                              const std::string& file_hash) {
  const std::string wanted = fs::path(source).stem().string();
  return project_folder(db, is_blank(wanted) ? file_hash : wanted, file_hash);
}

}  // namespace

int run_recut(const Args& args) {
  long long run_id = parse_integer(args.positional[0], "the run id");
  Json look_json = args.has("look") ? parse_look_json(*args.value("look")) : Json();
  EngineDb db(open_engine_db());

  auto run = db.prepare(
      "SELECT file_hash, cut_path, output_dir, settings, source_file FROM runs WHERE id = ?1");
  run.bind(1, static_cast<int64_t>(run_id));
  if (!run.step()) throw JobError{kExitMissing, "Tovu has no record of that highlight."};
  std::string run_hash = run.text(0);
  std::optional<std::string> cut_path = run.opt_text(1);
  std::optional<std::string> output_dir = run.opt_text(2);
  Json settings = Json::parse(run.text(3), nullptr, false);
  if (!settings.is_object()) settings = Json::object();
  const std::string run_source = run.opt_text(4).value_or("");
  // A statement left open keeps its read going, and with it every other writer out.
  run.reset();

  progress("assemble");
  cuts::CutRules rules = cuts::cut_rules_for(db);
  ReelLayout layout = load_reel_members(db, run_hash);
  std::map<std::string, size_t> position;
  for (size_t i = 0; i < layout.members.size(); ++i)
    position.emplace(layout.members[i].file_hash, i);

  std::vector<CutMoment> moments;
  {
    auto st = db.prepare("SELECT id, file_hash, source_file, " + rules.cut_start + ", " +
                         rules.cut_end + " FROM segments WHERE run_id = ?1 AND " + rules.in_cut);
    st.bind(1, static_cast<int64_t>(run_id));
    while (st.step()) {
      CutMoment m;
      m.id = st.int64(0);
      m.file_hash = st.text(1);
      m.source = st.text(2);
      m.start_ms = st.int64(3);
      m.end_ms = st.int64(4);
      auto at = position.find(m.file_hash);
      m.position = at == position.end() ? layout.members.size() : at->second;
      if (m.end_ms > m.start_ms) moments.push_back(m);
    }
  }
  std::sort(moments.begin(), moments.end(), [](const CutMoment& a, const CutMoment& b) {
    return a.position != b.position ? a.position < b.position : a.start_ms < b.start_ms;
  });
  if (moments.empty()) {
    throw JobError{1, "There are no moments left in this highlight. Add one, then make it again."};
  }

  // Joins and holds, where the database knows them.
  std::string joins = "cut";
  bool has_joins = has_column(db, "runs", "joins");
  if (has_joins) {
    auto st = db.prepare("SELECT COALESCE(joins, 'cut') FROM runs WHERE id = ?1");
    st.bind(1, static_cast<int64_t>(run_id));
    if (st.step()) joins = st.text(0);
  }
  std::vector<int64_t> hold_ids;
  if (has_table(db, "holds")) {
    auto st = db.prepare(
        "SELECT h.id, h.segment_id, h.framing FROM holds h JOIN segments s ON s.id = h.segment_id "
        "WHERE s.run_id = ?1 AND " +
        rules.in_cut +
        " AND h.current = 1 AND h.status = 'ready' AND h.quality IN ('held','partly') ORDER BY "
        "h.id");
    st.bind(1, static_cast<int64_t>(run_id));
    while (st.step()) {
      hold_ids.push_back(st.int64(0));
      for (auto& m : moments) {
        if (m.id == st.int64(1)) m.cx = mean_cx(st.opt_text(2).value_or(""));
      }
    }
  }

  if (look_json.is_null() && settings.contains("look")) look_json = settings["look"];
  RenderLook look = stored_highlight_look(settings, look_json);
  look.fade_joins = joins == "fade";

  // Each source is opened once: its probe and every part rendered read that open file.
  std::map<std::string, std::pair<std::string, Probe>> opened;
  std::vector<RenderPart> parts;
  std::vector<Word> cut_words;
  double at = 0;
  for (const auto& m : moments) {
    if (!opened.count(m.source)) {
      std::string input =
          open_video(m.source, false,
                     "Tovu couldn't find \u201C" + m.source +
                         "\u201D, the video this highlight was made from. It may have been moved.")
              .input;
      opened[m.source] = {input, probe_file(input, fs::path(m.source).filename().string())};
    }
    const auto& [input, p] = opened[m.source];
    double start = static_cast<double>(m.start_ms) / 1000,
           end = static_cast<double>(m.end_ms) / 1000;
    parts.push_back(
        RenderPart{input, start, end, p.sound_over(start, end), p.display_width,
                   p.display_height, m.cx});
    if (auto analysis = any_cached_analysis(m.file_hash)) {
      Source source;
      source.hash = m.file_hash;
      for (auto w : words_between(placeholder_words(source, *analysis), start, end)) {
        w.start_s += at - start;
        w.end_s += at - start;
        cut_words.push_back(w);
      }
    }
    at += end - start;
  }

  // Captions are burned as the look asks (the new one, else the one the cut was last made
  // with); a look that names none leaves it to how the run was first made.
  bool burn = settings.value("burn_captions", false);
  if (look_json.is_object() && look_json.contains("overlay") && look_json["overlay"].is_object() &&
      look_json["overlay"].contains("captions") && look_json["overlay"]["captions"].is_string()) {
    burn = look_json["overlay"]["captions"].get<std::string>() != "none";
  }
  const bool want_srt =
      burn || settings.value("burn_captions", false) || settings.value("transcribe", false);

  // Where the cut goes: over the old file, so every stored path stays good, while it and its
  // captions are still the files this run wrote there. Its folder is held open, and only one of
  // Tovu's own is written to. A file that came under either name since (the user's own) stays as
  // it is: the cut then takes a free name, claimed at once, as does a run without a cut.
  Json written = settings.contains("written") && settings["written"].is_object()
                     ? settings["written"]
                     : Json::object();
  Json before_written = written;
  std::optional<HeldFolder> folder;
  fs::path target;
  std::unique_ptr<PartialFile> cut;
  NameUse cut_use = NameUse::New, srt_use = NameUse::New;
  std::optional<std::string> superseded;  // the stem of the run's own files the new ones replace
  if (cut_path && !cut_path->empty()) {
    const fs::path recorded = *cut_path;
    folder = stored_own_folder(recorded.parent_path());
    const std::string stem = recorded.stem().string();
    const auto cut_there = entry_status(folder->fd.get(), recorded.filename().string());
    const auto srt_there = entry_status(folder->fd.get(), stem + ".srt");
    if (!settings.contains("written")) {
      // A run made by an older Tovu recorded no more than its cut's path: the files under its
      // names now are taken for its own, as they always were, and replaced in place.
      if (cut_there && S_ISREG(cut_there->st_mode)) written["cut"] = written_json(*cut_there);
      if (srt_there && S_ISREG(srt_there->st_mode)) written["captions"] = written_json(*srt_there);
      before_written = written;
    }
    const bool cut_own = run_wrote(written, "cut", cut_there, folder->fd.get());
    const bool srt_own = run_wrote(written, "captions", srt_there, folder->fd.get());
    if ((!cut_there || cut_own) && (!want_srt || !srt_there || srt_own)) {
      target = recorded;
      cut_use = cut_there ? NameUse::Replace : NameUse::New;
      cut = std::make_unique<PartialFile>(*folder, target.filename().string(), cut_use);
      srt_use = srt_there ? NameUse::Replace : NameUse::New;
    } else {
      if (cut_own) superseded = stem;
      // In a project's "Highlight cut", a stem is free as a first make finds one.
      std::optional<HeldFolder> project;
      if (folder->path.filename() == "Highlight cut") {
        try {
          project = stored_own_folder(folder->path.parent_path());
        } catch (const JobError&) {
        }
      }
      // "talk (2)" goes on as "talk (3)", not "talk (2) (2)".
      static const std::regex counted("(.+) \\([0-9]+\\)");
      std::smatch base;
      const std::string wanted = std::regex_match(stem, base, counted) ? base[1].str() : stem;
      ClaimedStem claimed = claim_free_stem(*folder, wanted, ".mp4", [&](const std::string& free) {
        return !entry_status(folder->fd.get(), free + ".srt") &&
               (!project || cut_stem_free(db, *project, free));
      });
      target = folder->path / (claimed.stem + ".mp4");
      cut = std::move(claimed.file);
      written.erase("captions");
    }
  } else {
    HeldFolder project = output_dir ? stored_own_folder(fs::path(*output_dir))
                                    : run_project_folder(db, run_source, run_hash);
    folder = own_folder_or_fail(project, "Highlight cut");
    ClaimedStem claimed = claim_free_stem(
        *folder, project.path.filename().string(), ".mp4",
        [&](const std::string& stem) { return cut_stem_free(db, project, stem); });
    target = folder->path / (claimed.stem + ".mp4");
    cut = std::move(claimed.file);
    written = Json::object();
  }
  std::optional<PartialFile> srt;
  if (want_srt) {
    srt.emplace(*folder, target.stem().string() + ".srt", srt_use);
    srt->write(srt_from_words(cut_words, 0));
    if (burn) look.burn_srt = srt->path();
  }
  render_parts(parts, look, *cut, [](double f) { progress_fraction("assemble", f); });
  // Written over, the run's files are looked at again as the new ones go in: a file that came
  // under either name while the cut rendered (the user's own) stays, and the recut fails.
  auto replaces_only_own = [&](NameUse use, const fs::path& name, const char* key) {
    if (use != NameUse::Replace) return;
    const auto now = entry_status(folder->fd.get(), name.filename().string());
    if (now && !run_wrote(before_written, key, now, folder->fd.get()))
      throw JobError{1, "Tovu couldn't save " + name.filename().string() + " (" +
                            std::system_category().message(EEXIST) + ")."};
  };
  if (srt) replaces_only_own(srt_use, srt->target(), "captions");
  replaces_only_own(cut_use, target, "cut");
  if (srt) {
    srt->commit();
    if (auto made = srt->made_status()) written["captions"] = written_json(*made);
  }
  cut->commit();
  if (auto made = cut->made_status()) written["cut"] = written_json(*made);
  settings["written"] = written;

  if (!look_json.is_null()) settings["look"] = look_json;
  std::vector<int64_t> ids;
  for (const auto& m : moments) ids.push_back(m.id);
  {
    sql::Transaction tx(db, true);
    Row row = {{"cut_path", target.string()},
               {"cut_signature", id_list(ids)},
               {"settings", to_compact(settings)},
               {"rendered_joins", joins},
               {"rendered_holds",
                hold_ids.empty() ? SqlValue(std::monostate{}) : SqlValue(id_list(hold_ids))}};
    if (!output_dir) row.push_back({"output_dir", target.parent_path().parent_path().string()});
    update_row(db, "runs", run_id, row);
    // The edges just rendered become the engine's edges, so the cut reads as rendered.
    for (const auto& m : moments) {
      update_row(db, "segments", m.id, {{"cut_start_ms", m.start_ms}, {"cut_end_ms", m.end_ms}});
    }
    tx.commit();
  }
  // The run's own cut and captions it replaced under another name go: no record names them now.
  if (superseded) remove_superseded_cut(*folder, *superseded, before_written);
  log_line("recut: " + std::to_string(moments.size()) + " moments");
  progress("done", {{"cut_path", target.string()}});
  return 0;
}

int run_restill(const Args& args) {
  long long still_id = parse_integer(args.positional[0], "the still id");
  EngineDb db(open_engine_db());
  auto still = db.prepare(
      "SELECT run_id, segment_id, file_hash, frame_ms, output_path, category FROM stills WHERE id "
      "= ?1");
  still.bind(1, static_cast<int64_t>(still_id));
  if (!still.step()) throw JobError{kExitMissing, "Tovu has no record of that still."};
  int64_t run_id = still.int64(0);
  std::optional<int64_t> segment_id = still.opt_int64(1);
  std::string file_hash = still.text(2);
  int64_t frame_ms = still.int64(3);
  std::optional<std::string> old_path = still.opt_text(4);
  std::optional<std::string> category = still.opt_text(5);
  still.reset();

  auto run = db.prepare(
      "SELECT output_dir, cut_path, file_hash, source_file FROM runs WHERE id = ?1");
  run.bind(1, run_id);
  if (!run.step()) throw JobError{kExitMissing, "Tovu has no record of that highlight."};
  std::optional<std::string> output_dir = run.opt_text(0);
  std::optional<std::string> cut_path = run.opt_text(1);
  const std::string run_hash = run.text(2);
  const std::string run_source = run.opt_text(3).value_or("");
  run.reset();

  cuts::CutRules rules = cuts::cut_rules_for(db);
  std::string source;
  int64_t start = frame_ms - 2000, end = frame_ms + 2000;
  {
    auto st = segment_id ? db.prepare("SELECT source_file, " + rules.cut_start + ", " +
                                      rules.cut_end + " FROM segments WHERE id = ?1")
                         : db.prepare(
                               "SELECT source_file, ?2 - 2000, ?2 + 2000 FROM segments "
                               "WHERE run_id = ?1 AND file_hash = ?3 LIMIT 1");
    if (segment_id) {
      st.bind(1, *segment_id);
    } else {
      st.bind(1, run_id);
      st.bind(2, frame_ms);
      st.bind(3, file_hash);
    }
    if (!st.step()) throw JobError{kExitMissing, "Tovu has no record of that still's moment."};
    source = st.text(0);
    start = std::max<int64_t>(0, st.int64(1));
    end = std::max(start + 100, st.int64(2));
  }
  // The source is opened once; the frame is taken from that open file.
  const std::string input = open_video(source, false).input;

  // The next frame of the moment that no still of the run uses: quarters first, then finer.
  std::vector<int64_t> used;
  {
    auto st = db.prepare("SELECT frame_ms FROM stills WHERE run_id = ?1 AND file_hash = ?2");
    st.bind(1, run_id);
    st.bind(2, file_hash);
    while (st.step()) used.push_back(st.int64(0));
  }
  std::optional<int64_t> next;
  for (int denominator = 4; !next && denominator <= 64; denominator *= 2) {
    for (int k = 1; k < denominator && !next; ++k) {
      if (denominator > 4 && k % 2 == 0) continue;
      int64_t t = start + (end - start) * k / denominator;
      t = std::min(t, std::max(start, end - 100));
      bool free = true;
      for (int64_t u : used) free = free && std::llabs(u - t) >= 50;
      if (free) next = t;
    }
  }
  if (!next) throw JobError{1, "There are no other frames to try in this moment."};
  progress("stills");

  // Name: the stem of the run's stills, numbered after every still of that stem. The stills'
  // folder, and "discarded" in it, are held open and only Tovu's own are used.
  // The project is the run's recorded folder; a run that recorded none (an older Tovu's) has
  // the one its cut lies in, else the video's project folder: never the output folder of now.
  // A still dropped twice lies in "discarded/discarded": the run's stills folder is above every
  // "discarded".
  std::optional<fs::path> old_stills;
  if (old_path) {
    old_stills = fs::path(*old_path).parent_path();
    while (old_stills->filename() == "discarded") old_stills = old_stills->parent_path();
  }
  fs::path project;
  if (output_dir) {
    project = *output_dir;
  } else if (cut_path && fs::path(*cut_path).parent_path().filename() == "Highlight cut") {
    project = fs::path(*cut_path).parent_path().parent_path();
  } else if (old_stills) {
    project = old_stills->parent_path();
  } else {
    project = run_project_folder(db, run_source, run_hash).path;
  }
  fs::path dir = project / "Stills";
  std::string stem;
  static const std::regex numbered("(.*)_still([0-9]+)\\.jpg");
  std::smatch match;
  if (old_path) {
    std::string name = fs::path(*old_path).filename().string();
    if (std::regex_match(name, match, numbered)) stem = match[1];
    dir = *old_stills;
  }
  if (stem.empty()) {
    stem = cut_path ? fs::path(*cut_path).stem().string() : project.filename().string();
  }
  HeldFolder stills = stored_own_folder(dir);
  std::optional<HeldFolder> discarded = own_folder(stills, "discarded", false);
  int highest = 0;
  for (const HeldFolder* folder : {&stills, discarded ? &*discarded : nullptr}) {
    if (!folder) continue;
    for (const auto& name : entry_names(folder->fd.get()).value_or(std::vector<std::string>{})) {
      if (std::regex_match(name, match, numbered) && match[1] == stem) {
        highest = std::max(highest, std::atoi(match[2].str().c_str()));
      }
    }
  }
  {
    auto st =
        db.prepare("SELECT output_path FROM stills WHERE run_id = ?1 AND output_path IS NOT NULL");
    st.bind(1, run_id);
    while (st.step()) {
      std::string name = fs::path(st.text(0)).filename().string();
      if (std::regex_match(name, match, numbered) && match[1] == stem) {
        highest = std::max(highest, std::atoi(match[2].str().c_str()));
      }
    }
  }
  // The next number, claimed by the new picture; one another job took meanwhile is passed over.
  std::unique_ptr<PartialFile> picture;
  for (int number = highest + 1; !picture; ++number) {
    try {
      picture = std::make_unique<PartialFile>(
          stills, stem + "_still" + std::to_string(number) + ".jpg", NameUse::New);
    } catch (const NameTaken&) {
    }
  }
  const fs::path target = picture->target();
  render_still(input, static_cast<double>(*next) / 1000, *picture);
  picture->commit();
  const std::string new_name = target.filename().string();
  const std::optional<struct stat> made = entry_status(stills.fd.get(), new_name);

  // The old still is dropped as the app drops one. No rename moves the project's stills while
  // the job's mark is held (by the app that runs this job, and here too for a job run on its
  // own); the rename lock, which a deletion holds while it stops this job, is not waited for.
  // The user's own picture moves into "discarded" beside it, made and opened inside its folder
  // held open, under a free name; where the mark cannot be held it is not moved. It moves before
  // the database is taken for the rows: it may lie on a drive that has stopped answering, and
  // every writer of the database waits while it is taken. The rows are written in the write
  // transaction the app's drop and keep take, only while the still's row names the path read
  // (a drop or keep made meanwhile is where the picture is now); else the picture goes back and
  // the row is read again.
  std::optional<FileLock> mark;
  bool may_move = true;
  if (auto hash = project_of_still(db, still_id); hash && is_file_hash(*hash)) {
    std::string error;
    if (auto held = join_project_jobs(*hash, error)) mark.emplace(std::move(*held));
    may_move = mark.has_value();
  }
  auto old_path_now = [&] {
    auto again = db.prepare("SELECT output_path FROM stills WHERE id = ?1");
    again.bind(1, static_cast<int64_t>(still_id));
    if (!again.step()) throw JobError{kExitMissing, "Tovu has no record of that still."};
    return again.opt_text(0);
  };
  std::optional<SetAside> moved;
  int64_t new_id = 0;
  try {
    for (bool written = false; !written;) {
      const std::optional<std::string> old_now = old_path_now();
      std::optional<std::string> old_new_path = old_now;
      if (old_now && may_move && fs::path(*old_now).parent_path().filename() != "discarded") {
        moved = set_aside(fs::path(*old_now), stills);
        if (moved) old_new_path = (moved->to.path / moved->to_name).string();
      }
      {
        sql::Transaction tx(db, true);
        if (old_path_now() == old_now) {
          new_id = insert_row(db, "stills",
                              {{"run_id", run_id},
                               {"segment_id", sql_opt(segment_id)},
                               {"file_hash", file_hash},
                               {"frame_ms", *next},
                               {"output_path", target.string()},
                               {"category", sql_opt(category)},
                               {"chosen", int64_t{0}},
                               {"user_added", int64_t{1}}});
          update_row(db, "stills", still_id,
                     {{"user_kept", int64_t{0}}, {"output_path", sql_opt(old_new_path)}});
          tx.commit();
          written = true;
        }
      }
      // The transaction has ended before the picture moves back.
      if (!written && moved) {
        moved->put_back();
        moved.reset();
      }
    }
  } catch (...) {
    // Nothing recorded: the old picture goes back, and the new one, named by no row, goes.
    if (moved) moved->put_back();
    if (made) remove_entry_tree(stills.fd.get(), new_name, identity_of(*made));
    throw;
  }
  log_line("restill: still " + std::to_string(new_id) + " at " + std::to_string(*next) + " ms");
  progress("done", {{"path", target.string()}});
  return 0;
}

}  // namespace tovu::standin
