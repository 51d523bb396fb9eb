/*
 * Builds the view of one reel in two steps: its rows from the database, then what the disk says of
 * each member. The first step runs in a callback whose end closes the statements and the database.
 * The second fills in presence and preview strips on the clips already read, so a missing file or
 * strip leaves its clip in the list.
 */
#include "library/reels.hpp"

#include <cmath>
#include <optional>

#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/sql_columns.hpp"
#include "lib/text.hpp"
#include "library/listing.hpp"

namespace tovu::library {

namespace fs = std::filesystem;

std::optional<ReelView> reel_view(const std::string& file_hash,
                                  const std::function<void()>& while_looking) {
  // The rows first, with the database closed again before the disk is looked at, so that a
  // member on a slow disk keeps no writer out.
  std::optional<ReelView> found = cuts::in_database_words([&]() -> std::optional<ReelView> {
    std::optional<EngineDb> db = cuts::open_db_if_made();
    if (!db || !db->has_reels()) return std::nullopt;
    sql::Statement reel = db->prepare("SELECT name, duration_s FROM reels WHERE file_hash = ?1");
    reel.bind(1, file_hash);
    if (!reel.step()) return std::nullopt;
    ReelView view;
    view.file_hash = file_hash;
    view.name = columns::text(reel, 0);
    double duration = columns::number(reel, 1);
    // A length that is not finite stays null.
    if (std::isfinite(duration)) view.duration_s = duration;

    sql::Statement st = db->prepare(
        "SELECT position, file_hash, source_file, offset_ms, duration_ms FROM reel_members "
        "WHERE reel_hash = ?1 ORDER BY position");
    st.bind(1, file_hash);
    // A reel without member rows still gives a view, with no clips.
    while (st.step()) {
      ReelClip clip;
      clip.position = columns::integer(st, 0);
      clip.file_hash = columns::text(st, 1);
      clip.source_file = columns::text(st, 2);
      clip.name = name_of_source(clip.source_file);
      // Stored in whole milliseconds and shown in seconds: 1500 becomes 1.5. The division is made
      // in double, so the fraction is kept.
      clip.offset_s = static_cast<double>(columns::integer(st, 3)) / 1000.0;
      clip.duration_s = static_cast<double>(columns::integer(st, 4)) / 1000.0;
      view.clips.push_back(std::move(clip));
    }
    return view;
  });
  // No reel, so the disk is not touched.
  if (!found) return found;
  if (while_looking) while_looking();
  const fs::path media = resolve_work_dir() / "media";
  std::vector<std::string> sources;
  // Gathered in clip order, because the answers are matched back to the clips by index below.
  for (const ReelClip& clip : found->clips) sources.push_back(clip.source_file);
  std::vector<bool> present = sources_present(std::move(sources));
  for (size_t i = 0; i < found->clips.size(); ++i) found->clips[i].present = present[i];
  for (ReelClip& clip : found->clips) {
    if (auto strip = read_media_manifest(media, clip.file_hash)) {
      clip.strip = strip->geometry;
      clip.strip_path = utf8_lossy(strip->picture.native());
    }
  }
  return found;
}

}  // namespace tovu::library
