/*
 * Works out a run's figures: what its video was made with, whether later edits call for a new one,
 * and what its settings asked for. The link between then and now is the run's cut signature, its
 * segment ids in rising order joined by commas, which is compared as text and parsed back into
 * ids. Most reads turn a database error into an empty figure, so one missing column does not spoil
 * the rest. segment_signature and the presence count in read_run_featuring let errors through.
 */
#include "library/run_figures.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/sql_columns.hpp"

namespace tovu::library {
namespace {

// The engine's range for a moment, without the user's trims: the cut bounds where set, otherwise
// the moment's own.
constexpr const char* kEngineStart = "COALESCE(cut_start_ms, start_ms)";
constexpr const char* kEngineEnd = "COALESCE(cut_end_ms, end_ms)";
constexpr const char* kUsableHold =
    "h.current = 1 AND h.status = 'ready' AND h.quality IN ('held','partly')";

// The first column of the run's only row, or nothing for no row, NULL, or any failure.
template <class Read>
auto run_value(const sql::Database& db, const std::string& sql, int64_t run, Read read)
    -> decltype(read(std::declval<sql::Statement&>())) {
  // Preparing is inside the try as well, so a column the database lacks or settings that aren't
  // valid JSON end as an empty value.
  try {
    sql::Statement st = db.prepare(sql);
    st.bind(1, run);
    if (!st.step()) return {};
    return read(st);
  } catch (const sql::Error&) {
    return {};
  }
}

std::optional<std::string> stored_signature(const sql::Database& db, int64_t run) {
  return run_value(db, "SELECT cut_signature FROM runs WHERE id = ?1", run,
                   [](sql::Statement& st) { return columns::opt_text(st, 0); });
}

std::vector<int64_t> id_column(sql::Statement& st) {
  std::vector<int64_t> ids;
  while (st.step()) ids.push_back(columns::integer(st, 0));
  return ids;
}

// Compares the cut's ids now with those stored. If "3,5,8" was stored and 5 has been dropped,
// "3,8" differs and the answer is true. A failed read answers false, so an error alone never asks
// for a new cut.
bool signature_changed(const sql::Database& db, int64_t run) {
  std::string current;
  try {
    current = segment_signature(db, run, cuts::kInCut);
  } catch (const sql::Error&) {
    return false;
  }
  std::optional<std::string> reference = stored_signature(db, run);
  // A run with no stored signature is measured against the engine's own selection.
  if (!reference) {
    try {
      reference = segment_signature(db, run, "auto_selected = 1");
    } catch (const sql::Error&) {
      return false;
    }
  }
  return current != *reference;
}

// Counts moments in the cut whose user bounds are both set and differ from the engine's. With an
// engine range of 1000 to 4000, a trim to 1000 to 3500 counts, and one set to the same 1000 to
// 4000 does not.
bool trims_changed(const EngineDb& db, int64_t run) {
  if (!db.has_user_trims()) return false;
  std::string sql = std::string("SELECT COUNT(*) FROM segments WHERE run_id = ?1 AND ") +
                    cuts::kInCut +
                    " AND user_start_ms IS NOT NULL AND user_end_ms IS NOT NULL AND "
                    "(user_start_ms != " +
                    kEngineStart + " OR user_end_ms != " + kEngineEnd + ")";
  return run_value(db, sql, run, [](sql::Statement& st) -> std::optional<int64_t> {
           return st.int64(0);
         }).value_or(0) > 0;
}

}  // namespace

std::vector<int64_t> load_rendered_cut_ids(const sql::Database& db, int64_t run) {
  std::optional<std::string> signature = stored_signature(db, run);
  // With no signature, or an empty one, the engine's selection below stands in for the rendered
  // cut.
  if (signature && !signature->empty()) return parse_id_list(*signature);
  try {
    sql::Statement st =
        db.prepare("SELECT id FROM segments WHERE run_id = ?1 AND auto_selected = 1");
    st.bind(1, run);
    return id_column(st);
  } catch (const sql::Error&) {
    return {};
  }
}

RenderedCut count_rendered_cut(const sql::Database& db, const std::vector<int64_t>& ids) {
  if (ids.empty()) return {};
  try {
    // Uses the engine's range on purpose of comparison with the trimmed length measured elsewhere;
    // an id whose segment is gone adds nothing to either figure.
    sql::Statement st =
        db.prepare(std::string("SELECT COUNT(*), SUM(") + kEngineEnd + " - " + kEngineStart +
                   ") FROM segments WHERE id IN (" + sql_placeholders(ids.size()) + ")");
    for (size_t i = 0; i < ids.size(); ++i) st.bind(static_cast<int>(i + 1), ids[i]);
    if (!st.step()) return {};
    return {st.int64(0), st.is_null(1) ? 0.0 : st.real(1) / 1000.0};
  } catch (const sql::Error&) {
    return {};
  }
}

// The order by id makes equal sets give equal text, which signature_changed relies on. The
// predicate is pasted into the SQL as it is, so it must be a fixed condition and not outside
// input.
std::string segment_signature(const sql::Database& db, int64_t run, const std::string& predicate) {
  sql::Statement st =
      db.prepare("SELECT id FROM segments WHERE run_id = ?1 AND " + predicate + " ORDER BY id");
  st.bind(1, run);
  std::string signature;
  for (int64_t id : id_column(st)) {
    if (!signature.empty()) signature += ",";
    signature += std::to_string(id);
  }
  return signature;
}

// Goes from edits to joins to holds and stops at the first difference. Missing tables or failed
// reads count as no difference.
bool check_needs_recut(const EngineDb& db, int64_t run) {
  if (db.has_cut_edits() && (signature_changed(db, run) || trims_changed(db, run))) return true;
  if (!db.has_holds()) return false;
  std::optional<cuts::RunJoins> joins;
  try {
    joins = cuts::read_run_joins(db, run);
  } catch (const sql::Error&) {
  }
  if (!joins) return false;
  if (joins->joins != joins->rendered_joins) return true;
  std::vector<int64_t> usable;
  try {
    // Takes the holds a new video could use now: current, ready, held or partly held, and on a
    // moment still in the cut.
    sql::Statement st = db.prepare(
        std::string("SELECT h.id FROM holds h JOIN segments s ON s.id = h.segment_id WHERE "
                    "s.run_id = ?1 AND ") +
        cuts::kInCut + " AND " + kUsableHold + " ORDER BY h.id");
    st.bind(1, run);
    usable = id_column(st);
  } catch (const sql::Error&) {
    return false;
  }
  std::vector<int64_t> rendered = joins->rendered_holds;
  // `usable` comes sorted by id, so the rendered list is sorted and rid of repeats before
  // comparing. Rendered 9, 4, 4 becomes 4, 9 and matches usable 4, 9, while a replaced hold makes
  // them differ.
  std::sort(rendered.begin(), rendered.end());
  rendered.erase(std::unique(rendered.begin(), rendered.end()), rendered.end());
  return usable != rendered;
}

AskedAndChose read_asked_and_chose(const sql::Database& db, int64_t run) {
  AskedAndChose figures;
  figures.asked_seconds =
      run_value(db,
                "SELECT json_extract(settings, '$.target_s'),                     "
                "COALESCE(json_array_length(settings, '$.manual_times'), 0)              FROM runs "
                "WHERE id = ?1",
                run, [](sql::Statement& st) -> std::optional<double> {
                  std::optional<double> asked = columns::opt_number(st, 0);
                  // Manual times override the target: with target_s at 60 and two manual times, no
                  // asked length is reported.
                  if (columns::integer(st, 1) > 0) return {};
                  return asked;
                });
  // Sums what the engine selected, over its own ranges, so the user's later edits don't change
  // this figure.
  figures.chose_seconds =
      run_value(db,
                std::string("SELECT SUM(") + kEngineEnd + " - " + kEngineStart +
                    ")              FROM segments WHERE run_id = ?1 AND auto_selected = 1",
                run,
                [](sql::Statement& st) -> std::optional<double> {
                  if (st.is_null(0)) return {};
                  return st.real(0) / 1000.0;
                })
          .value_or(0);
  return figures;
}

std::optional<uint32_t> read_stills_asked(const sql::Database& db, int64_t run) {
  return run_value(db, "SELECT json_extract(settings, '$.stills_asked') FROM runs WHERE id = ?1",
                   run, [](sql::Statement& st) -> std::optional<uint32_t> {
                     std::optional<int64_t> asked = columns::opt_integer(st, 0);
                     // The upper bound is the largest uint32_t. A value outside the range gives
                     // nothing, where the cast would wrap it into a wrong count.
                     if (!asked || *asked < 0 || *asked > 4294967295LL) return {};
                     return static_cast<uint32_t>(*asked);
                   });
}

std::optional<JoinsFigure> build_run_joins(const sql::Database& db, int64_t run,
                                           const std::optional<cuts::RunJoins>& joins) {
  if (!joins) return {};
  std::optional<std::string> pace =
      run_value(db, "SELECT json_extract(settings, '$.pace') FROM runs WHERE id = ?1", run,
                [](sql::Statement& st) { return columns::opt_text(st, 0); });
  // An absent pace also compares unequal to "snappy", so the last figure is false for that one
  // word and true otherwise.
  return JoinsFigure{joins->joins, joins->rendered_joins, pace != "snappy"};
}

std::optional<Featuring> read_run_featuring(const sql::Database& db, int64_t run,
                                            const std::string& in_cut, int64_t clips) {
  Featuring f;
  std::optional<std::string> mode =
      run_value(db, "SELECT json_extract(settings, '$.targets.mode') FROM runs WHERE id = ?1", run,
                [](sql::Statement& st) { return columns::opt_text(st, 0); });
  // An absent mode differs from both words, so it returns here as well.
  if (mode != "mostly" && mode != "only") return {};
  f.mode = *mode;
  int64_t targets =
      run_value(db,
                "SELECT json_array_length(settings, '$.targets.picked') FROM runs WHERE id = ?1",
                run, [](sql::Statement& st) { return columns::opt_integer(st, 0); })
          .value_or(0);
  f.targets = static_cast<uint32_t>(std::max<int64_t>(targets, 0));
  {
    // This query is not caught, so the caller must first know that target_presence exists. A NULL
    // presence counts as 0 and falls below the 0.5 needed.
    sql::Statement st = db.prepare("SELECT COUNT(*) FROM segments WHERE run_id = ?1 AND " + in_cut +
                                   " AND COALESCE(target_presence, 0) >= 0.5");
    st.bind(1, run);
    if (st.step()) f.with_them = static_cast<uint32_t>(st.int64(0));
  }
  try {
    sql::Statement st = db.prepare(
        "SELECT json_extract(picked.value, '$.class') FROM runs, json_each(runs.settings, "
        "'$.targets.picked') AS picked WHERE runs.id = ?1 ORDER BY picked.key");
    st.bind(1, run);
    // Entries without a text class are skipped, so this list can be shorter than `targets`.
    while (st.step())
      if (st.column_type(0) == SQLITE_TEXT) f.classes.push_back(st.text(0));
  } catch (const sql::Error&) {
    // Drops a half-read list, so the classes are either read to the end or empty.
    f.classes.clear();
  }
  f.on_screen_s = run_value(db,
                            std::string("SELECT json_extract(settings, '") +
                                "$.targets.on_screen_s" + "') FROM runs WHERE id = ?1",
                            run, [](sql::Statement& st) { return columns::opt_number(st, 0); })
                      .value_or(0);
  f.clips = static_cast<uint32_t>(clips);
  return f;
}

// Uses the error-code form, so a missing or unreadable file gives nothing instead of throwing.
std::optional<uint64_t> cut_file_written_ms(const std::optional<std::string>& cut_path) {
  if (!cut_path) return {};
  std::error_code ec;
  auto written = std::filesystem::last_write_time(*cut_path, ec);
  if (ec) return {};
  // The file clock may count from another epoch, so the time is converted to system time before
  // milliseconds are taken. A time before 1970 is negative and gives nothing, as it would not fit
  // the unsigned result.
  auto since_epoch = std::chrono::floor<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  if (since_epoch.count() < 0) return {};
  return static_cast<uint64_t>(since_epoch.count());
}

}  // namespace tovu::library
