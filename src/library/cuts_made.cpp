/*
 * Lists the runs that wrote a cut or a still, in two passes. The first builds one SQL statement
 * fitted to the tables and columns this database has, and turns each result into a row with its
 * names, length and opening position. The second, begun once the statement is gone, asks the disk
 * about those rows and fills in presence, writing time and preview strip, matching answers to rows
 * by index. Access to the files is granted last.
 */
#include "library/cuts_made.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/sql_columns.hpp"
#include "lib/text.hpp"
#include "folders/work_dir.hpp"
#include "library/forgotten.hpp"
#include "library/listing.hpp"
#include "library/run_figures.hpp"
#include "media/media_view.hpp"
#include "reel/reel_members.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

// Pieces of SQL that cuts_statement pastes into its subqueries. The defaults use only the plain
// columns, and choose_fragments replaces them where the database has more. A clip without an
// edited edge falls back to its first one: cut_start_ms NULL and start_ms 4000 give 4000.
struct Fragments {
  std::string in_cut = "auto_selected = 1";
  std::string written = "chosen = 1 AND output_path IS NOT NULL";
  std::string cut_start = "COALESCE(cut_start_ms, start_ms)";
  std::string cut_end = "COALESCE(cut_end_ms, end_ms)";
  std::string reel_name = "NULL";
};

Fragments choose_fragments(const EngineDb& db) {
  Fragments f;
  // Both features must be there before any of these four pieces changes; with only one of them,
  // the defaults stay.
  if (db.has_cut_edits() && db.has_stills_user_added()) {
    cuts::CutRules rules = cuts::cut_rules_for(db);
    f.in_cut = rules.in_cut;
    f.cut_start = rules.cut_start;
    f.cut_end = rules.cut_end;
    f.written = "(chosen = 1 OR user_added = 1) AND output_path IS NOT NULL";
  }
  // The subquery refers to r, so it works only inside a statement that names runs that way. A
  // video with no row in reels gives NULL, and the source file's name is used instead.
  if (db.has_reels()) f.reel_name = "(SELECT e.name FROM reels e WHERE e.file_hash = r.file_hash)";
  return f;
}

// Every figure is a subquery tied to the run r, so a run stays one row however many clips and
// stills it has. A NULL user_kept counts as kept. Discarded stills are left out of the count and
// the poster but not out of the final EXISTS, so a run whose stills were all discarded is still
// listed, with a count of 0. The :before and :limit parameters are in the text only when the page
// sets them.
std::string cuts_statement(const Fragments& f, const CutsPage& page) {
  const std::string kept = "(user_kept IS NULL OR user_kept != 0)";
  const std::string moments = "FROM segments g WHERE g.run_id = r.id AND " + f.in_cut;
  const std::string stills = "FROM stills s WHERE s.run_id = r.id AND " + f.written;
  // The marks are joined once, not searched again for every run.
  return "WITH marks AS MATERIALIZED (" + std::string(kForgottenMarks) +
         ") SELECT r.id AS run_id, NOT (" + run_above_mark("r", "f") +
         ") AS forgotten, r.file_hash AS file_hash, r.source_file AS source_file, "
         "r.created_at AS made_at, r.cut_path AS cut_path, r.output_dir AS output_dir, " +
         f.reel_name + " AS reel_name, (SELECT COUNT(*) " + moments + ") AS clips, (SELECT SUM(" +
         f.cut_end + " - " + f.cut_start + ") " + moments + ") AS cut_ms, (SELECT COUNT(*) " +
         stills + " AND " + kept + ") AS still_count, (SELECT s.output_path " + stills + " AND " +
         kept + " ORDER BY s.frame_ms LIMIT 1) AS poster_path, (SELECT g.file_hash " + moments +
         " ORDER BY " + f.cut_start + " LIMIT 1) AS first_member, (SELECT " + f.cut_start + " " +
         moments + " ORDER BY " + f.cut_start +
         " LIMIT 1) AS first_ms FROM runs r LEFT JOIN marks f ON f.file_hash = r.file_hash "
         "WHERE (r.cut_path IS NOT NULL OR EXISTS (SELECT 1 " +
         stills + "))" + (page.before_run ? " AND r.id < :before" : "") + " ORDER BY r.id DESC" +
         (page.limit ? " LIMIT :limit" : "");
}

// The reels among the runs' videos, read once: any other video is its own only member, at 0.
std::set<std::string> reel_hashes(const EngineDb& db) {
  std::set<std::string> reels;
  if (!db.has_reels()) return reels;
  auto st = db.prepare("SELECT DISTINCT reel_hash FROM reel_members");
  while (st.step()) reels.insert(columns::text(st, 0));
  return reels;
}

// The last component of a path as text (a trailing separator aside), or none.
std::optional<std::string> last_component(const std::string& text) {
  // Searching from the last character that is not a slash skips trailing ones: "/a/b/" gives "b".
  // A text that is empty or only slashes has no such character and gives none.
  size_t end = text.find_last_not_of('/');
  if (end == std::string::npos) return std::nullopt;
  size_t start = text.rfind('/', end);
  std::string name = text.substr(start == std::string::npos ? 0 : start + 1,
                                 end + 1 - (start == std::string::npos ? 0 : start + 1));
  // These lead somewhere but name nothing to show, so callers fall back to the whole text.
  if (name == "." || name == "..") return std::nullopt;
  return name;
}

// The file name up to its last dot; the whole name when it has no dot or only a leading one.
std::string file_stem(const std::string& name) {
  // "talk.v2.mp4" becomes "talk.v2", while ".mp4" stays whole, since cutting at a leading dot
  // would leave an empty name.
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::vector<CutRow> cuts_made(const EngineDb& db, const std::string& runs_marks, FileGrants* grants,
                              const CutsPage& page, const std::function<void()>& while_looking) {
  std::vector<CutRow> rows;
  {
    // The rows first, all of them; the statement ends here, so no read of the database is held
    // while the disk below answers, however slowly.
    sql::Statement st = db.prepare(cuts_statement(choose_fragments(db), page));
    st.bind_named(":forgotten", runs_marks);
    // Bound under the same conditions that put the parameters in cuts_statement; the two must
    // change together.
    if (page.before_run) st.bind_named(":before", *page.before_run);
    if (page.limit) st.bind_named(":limit", static_cast<int64_t>(*page.limit));
    const std::set<std::string> reels = reel_hashes(db);
    // Columns are found by their names once, before the first row, so the order of the SELECT list
    // can change without touching the reading below. A renamed alias has to be renamed here too.
    const int c_run = columns::index(st, "run_id"), c_forgotten = columns::index(st, "forgotten"),
              c_hash = columns::index(st, "file_hash"), c_source = columns::index(st, "source_file"),
              c_made = columns::index(st, "made_at"), c_cut = columns::index(st, "cut_path"),
              c_output = columns::index(st, "output_dir"), c_reel = columns::index(st, "reel_name"),
              c_clips = columns::index(st, "clips"), c_cut_ms = columns::index(st, "cut_ms"),
              c_stills = columns::index(st, "still_count"),
              c_poster = columns::index(st, "poster_path"),
              c_member = columns::index(st, "first_member"), c_first = columns::index(st, "first_ms");
    while (st.step()) {
      const int64_t run = columns::integer(st, c_run);
      const std::string file_hash = columns::text(st, c_hash);
      const std::string source_file = columns::text(st, c_source);
      const std::string made_at = columns::text(st, c_made);
      const auto cut_path = columns::opt_text(st, c_cut);
      const auto output_dir = columns::opt_text(st, c_output);
      const auto reel_name = columns::opt_text(st, c_reel);
      const auto poster = columns::opt_text(st, c_poster);
      const auto first_member = columns::opt_text(st, c_member);
      const int64_t clips = columns::integer(st, c_clips);
      const int64_t still_count = columns::integer(st, c_stills);
      const auto cut_ms = columns::opt_integer(st, c_cut_ms);
      const auto first_ms = columns::opt_integer(st, c_first);
      const bool forgotten = columns::integer(st, c_forgotten) != 0;

      // A reel is shown by its own name, another video by its file name, and a path without a
      // usable last component as it stands.
      const std::string source_name =
          reel_name ? *reel_name : last_component(source_file).value_or(source_file);
      std::string name = source_name;
      // The cut file names the row first, then the output folder, then the source:
      // "/out/talk_cut.mp4" gives "talk_cut". A folder keeps its dots, as only a file has an
      // ending to drop.
      if (cut_path) {
        auto file = last_component(*cut_path);
        name = file ? file_stem(*file) : *cut_path;
      } else if (output_dir) {
        name = last_component(*output_dir).value_or(*output_dir);
      }

      // Where the first clip starts in the run's video. In a reel, clip times count from the start
      // of their member, so the member's offset is added: an offset of 60000 ms and a start of
      // 2500 ms give 62.5 s. It stays empty without clips, or when the clip's member cannot be
      // placed in this video.
      std::optional<double> opens_at_s;
      if (first_member && first_ms) {
        if (reels.count(file_hash)) {
          const auto offsets = load_reel_members(db, file_hash).offsets;
          auto member = offsets.find(*first_member);
          if (member != offsets.end())
            opens_at_s = static_cast<double>(member->second + *first_ms) / 1000.0;
        } else if (*first_member == file_hash) {
          opens_at_s = static_cast<double>(*first_ms) / 1000.0;
        }
      }

      // The sum is NULL for a run without clips and becomes 0 seconds; clips of 3000 and 2500 ms
      // give 5.5. Presence, writing time and strip keep their defaults until the disk is read
      // below.
      rows.push_back({.run_id = run,
                      .file_hash = file_hash,
                      .source_file = source_file,
                      .name = std::move(name),
                      .source_name = source_name,
                      .made_at = made_at,
                      .cut_path = cut_path,
                      .output_dir = output_dir,
                      .cut_seconds = cut_ms ? static_cast<double>(*cut_ms) / 1000.0 : 0.0,
                      .clips = clips,
                      .still_count = still_count,
                      .poster_path = poster,
                      .opens_at_s = opens_at_s,
                      .forgotten = forgotten});
    }
  }

  // Then the disk: whether each is still there, when its cut was written, its strip.
  if (while_looking) while_looking();
  const fs::path media = resolve_work_dir() / "media";
  // What was made may lie on a drive that does not answer: such a row counts as not there.
  struct Made {
    std::optional<std::string> cut_path, output_dir;
  };
  struct Found {
    bool present = false;
    std::optional<uint64_t> written_ms;
  };
  // The paths are copied in row order, and the look below captures nothing, so it works on its own
  // copies and never reaches into the rows.
  std::vector<Made> made;
  made.reserve(rows.size());
  for (const CutRow& row : rows) made.push_back({row.cut_path, row.output_dir});
  std::vector<std::optional<Found>> found = looked_at_within<Found, Made>(
      std::move(made), [](const Made& m) {
        Found f;
        std::error_code ec;
        // The cut decides alone when there is one: if its file is gone, the row is not present
        // even though the output folder remains. The error code form makes a failed look answer
        // false instead of throwing.
        if (m.cut_path) {
          f.present = fs::is_regular_file(*m.cut_path, ec);
        } else if (m.output_dir) {
          f.present = fs::is_directory(*m.output_dir, ec);
        }
        f.written_ms = cut_file_written_ms(m.cut_path);
        return f;
      });
  for (size_t i = 0; i < rows.size(); ++i) {
    CutRow& row = rows[i];
    // No answer leaves the row as not present and without a writing time.
    if (found[i]) {
      row.present = found[i]->present;
      row.cut_written_ms = found[i]->written_ms;
    }
    // Looked up by the video's hash in the work folder, so a row gets its strip even when the
    // drive of its cut gave no answer.
    PreviewStrip strip = preview_strip(media, row.file_hash);
    row.strip = std::move(strip.strip);
    row.strip_path = std::move(strip.strip_path);
    // Only rows whose look was answered are granted. Presence is not asked, so a missing cut does
    // not keep its poster from being granted.
    if (grants && found[i])
      for (const auto& path : {row.cut_path, row.poster_path})
        if (path && !path->empty()) grant_file_access(*grants, *path);
  }
  return rows;
}

}  // namespace tovu::library
