/*
 * Stores a video's fence as one row keyed by its hash, with null for a side left open. The bounds
 * that survive bound_ms decide between deleting the row and an upsert.
 */
#include "cuts/source_range.hpp"

#include <cmath>
#include <cstdint>

#include "command/command.hpp"
#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/timestamp.hpp"

namespace tovu::cuts {
namespace {

constexpr const char* kNoDatabase =
    "The footage can be fenced once it has been opened and prepared. Open it from the library "
    "first.";
constexpr const char* kTooOld =
    "Tovu's database is from before fences existed. Make one cut of any file and it will be "
    "brought up to date.";
constexpr const char* kEndAfterStart = "The footage has to end after it starts.";

// A bound that is absent or not finite is no bound.
std::optional<int64_t> bound_ms(std::optional<double> seconds) {
  // Infinity would otherwise be stored as the largest integer, and NaN as 0, which is a real
  // bound.
  if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
  return seconds_to_ms(*seconds);
}

}  // namespace

void set_source_range(const std::string& file_hash, std::optional<double> start_s,
                      std::optional<double> end_s) {
  in_database_words([&] {
    std::optional<EngineDb> db = open_db_if_made();
    if (!db) throw CommandError(kNoDatabase);
    if (!db->has_table("source_ranges")) throw CommandError(kTooOld);
    std::optional<int64_t> start = bound_ms(start_s);
    std::optional<int64_t> end = bound_ms(end_s);
    // Compared after rounding, so 1.0001 and 1.0004 are both 1000 ms and are refused.
    if (start && end && *start >= *end) throw CommandError(kEndAfterStart);
    if (!start && !end) {
      db->prepare("DELETE FROM source_ranges WHERE file_hash = ?1").bind(1, file_hash).run();
      return;
    }
    // A null overwrites too: after a fence from 5 to 20, a call with only a start of 8 leaves no
    // end.
    db->prepare(
          "INSERT INTO source_ranges (file_hash, start_ms, end_ms, created_at) VALUES (?1, ?2, "
          "?3, ?4) ON CONFLICT(file_hash) DO UPDATE SET start_ms = excluded.start_ms, end_ms = "
          "excluded.end_ms, created_at = excluded.created_at")
        .bind(1, file_hash)
        .bind(2, start)
        .bind(3, end)
        .bind(4, now_utc_text())
        .run();
  });
}

}  // namespace tovu::cuts
