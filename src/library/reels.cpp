#include "library/reels.hpp"

#include <optional>

#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/sql_columns.hpp"
#include "library/listing.hpp"

namespace tovu::library {

Json reel_view(const std::string& file_hash) {
  return cuts::in_database_words([&]() -> Json {
    std::optional<EngineDb> db = cuts::open_db_if_made();
    if (!db || !db->has_reels()) return nullptr;
    sql::Statement reel = db->prepare("SELECT name, duration_s FROM reels WHERE file_hash = ?1");
    reel.bind(1, file_hash);
    if (!reel.step()) return nullptr;
    Json view = Json::object();
    view["file_hash"] = file_hash;
    view["name"] = columns::text(reel, 0);
    view["duration_s"] = finite_or_null(columns::number(reel, 1));

    Json clips = Json::array();
    sql::Statement st = db->prepare(
        "SELECT position, file_hash, source_file, offset_ms, duration_ms FROM reel_members "
        "WHERE reel_hash = ?1 ORDER BY position");
    st.bind(1, file_hash);
    while (st.step()) {
      Json m = Json::object();
      std::string member = columns::text(st, 1);
      std::string source_file = columns::text(st, 2);
      m["position"] = columns::integer(st, 0);
      m["file_hash"] = member;
      m["source_file"] = source_file;
      m["name"] = name_of_source(source_file);
      m["present"] = source_present(source_file);
      m["offset_s"] = static_cast<double>(columns::integer(st, 3)) / 1000.0;
      m["duration_s"] = static_cast<double>(columns::integer(st, 4)) / 1000.0;
      write_strip(m, member);
      clips.push_back(std::move(m));
    }
    view["clips"] = std::move(clips);
    return view;
  });
}

}  // namespace tovu::library
