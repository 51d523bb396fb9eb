#pragma once
// The engine's per-video people databases in the work folder's cache/people: opened
// read-only, never created, and treated as absent unless they carry version 2. Also the
// box form, meta values and thumbnails that every people command reads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json_fields.hpp"
#include "lib/sqlite.hpp"

namespace tovu {

// [x0, y0, x1, y1]: left, top, right and bottom edge as fractions of the picture. As an
// argument or in a stored seed it is an array of exactly four numbers.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  static constexpr JsonForm kForm = JsonForm::Array;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static constexpr const char* kName = "a list of four numbers";
  static void fields(auto& self, auto&& field) {
    field("x0", self.x0);
    field("y0", self.y0);
    field("x1", self.x1);
    field("y1", self.y1);
  }
  double height() const { return y1 - y0; }
};

// The box as a JSON array of four numbers (a value that is not finite as null).
Json box_json(const Box& box);
// A JSON array of exactly four finite numbers, with only white space around; anything else
// reads as [0, 0, 0, 0].
Box parse_box_json(std::string_view text);
// Intersection over union; 0 when the union is empty.
double box_iou(const Box& a, const Box& b);

std::filesystem::path people_db_path(const std::string& file_hash);
// The member's people database, read-only with a 250 ms busy timeout; none when it is
// missing, cannot be opened, or is not of version 2. A hash that is not hexadecimal names
// no file.
std::optional<sql::Database> open_people_db(const std::string& file_hash);

std::optional<std::string> read_meta_text(const sql::Database& db, const std::string& key);
// The value as a decimal number truncated toward zero, saturating; NaN gives 0.
std::optional<int64_t> read_meta_int(const sql::Database& db, const std::string& key);
struct FrameSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
FrameSize read_frame_size(const sql::Database& db);

// "data:image/jpeg;base64,..." of the bytes; none for no or empty bytes.
std::optional<std::string> thumb_data_url(std::optional<std::string_view> bytes);
std::optional<std::string> tracklet_thumb(const sql::Database& db, int64_t tracklet);
// The bytes of a BLOB in column `col`; none for any other type.
std::optional<std::string_view> blob_column(const sql::Statement& st, int col);

// The people databases one command has opened, absent ones included; each member's file is
// opened at most once per command.
class PeopleDbCache {
 public:
  // The open database, or null when the member has none.
  const sql::Database* get(const std::string& file_hash);

 private:
  std::map<std::string, std::optional<sql::Database>> opened_;
};

}  // namespace tovu
