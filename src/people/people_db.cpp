/*
 * Reads the per-video people databases and turns their meta rows, box text and image blobs into
 * plain values. open_people_db hands out a database only once its version row has passed, and the
 * other readers work on the database they are given. PeopleDbCache keeps the outcome of each
 * opening, a failed one too, for as long as it lives. A failing query comes back as an empty
 * result, not as an exception.
 */
#include "people/people_db.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "lib/digest.hpp"
#include "lib/sqlite.hpp"
#include "folders/work_dir.hpp"
#include "lib/text.hpp"

namespace tovu {

namespace {

constexpr int kPeopleBusyMs = 250;

// An optional sign and decimal digits only.
bool is_version_two(const std::string& raw) {
  // digits is a view into text, so the trimmed copy has to stay alive beside it.
  std::string text = trim(raw);
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  // Compared as text, so no length of number can overflow. "+002" loses its sign and zeros and
  // passes; "-2" and "2.0" do not.
  return !negative && digits == "2";
}

}  // namespace

Json box_json(const Box& box) {
  return write_record(box);
}

Box parse_box_json(std::string_view text) {
  std::optional<Box> box = read_json_text<Box>(text);
  if (!box) return Box{};
  for (double edge : {box->x0, box->y0, box->x1, box->y1}) {
    // One bad edge discards the whole box. The zero box has no area, so box_iou gives 0 for it and
    // it matches nothing by overlap.
    if (!std::isfinite(edge)) return Box{};
  }
  return *box;
}

double box_iou(const Box& a, const Box& b) {
  // Clamping each side keeps a box with both pairs of edges swapped from gaining a positive area.
  auto area = [](const Box& x) { return std::max(x.x1 - x.x0, 0.0) * std::max(x.y1 - x.y0, 0.0); };
  // Example: [0, 0, 0.5, 1] and [0.25, 0, 0.75, 1] share 0.25 of a union of 0.75, a ratio of one
  // third.
  double inter = std::max(std::min(a.x1, b.x1) - std::max(a.x0, b.x0), 0.0) *
                 std::max(std::min(a.y1, b.y1) - std::max(a.y0, b.y0), 0.0);
  double uni = area(a) + area(b) - inter;
  return uni > 0 ? inter / uni : 0;
}

std::filesystem::path people_db_path(const std::string& file_hash) {
  return resolve_work_dir() / "cache" / "people" / (file_hash + ".sqlite");
}

std::optional<sql::Database> open_people_db(const std::string& file_hash) {
  // Checked before the path is built, because the hash is joined into the file name as it stands.
  if (!is_file_hash(file_hash)) return std::nullopt;
  auto path = people_db_path(file_hash);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  try {
    // SQLITE_OPEN_NOMUTEX drops SQLite's own locking of the connection, so two threads must not
    // use it at the same time.
    sql::Database db(path.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, kPeopleBusyMs);
    auto version = read_meta_text(db, "version");
    if (!version || !is_version_two(*version)) return std::nullopt;
    return db;
  } catch (const sql::Error&) {
    return std::nullopt;
  }
}

std::optional<std::string> read_meta_text(const sql::Database& db, const std::string& key) {
  try {
    auto st = db.prepare("SELECT value FROM meta WHERE key = ?1");
    st.bind(1, key);
    // A value stored as an integer or a blob counts as missing, like an absent row.
    if (!st.step() || st.column_type(0) != SQLITE_TEXT) return std::nullopt;
    return st.text(0);
  } catch (const sql::Error&) {
    return std::nullopt;
  }
}

std::optional<int64_t> read_meta_int(const sql::Database& db, const std::string& key) {
  auto raw = read_meta_text(db, key);
  if (!raw) return std::nullopt;
  std::string text = trim(*raw);
  std::string_view number = text;
  // from_chars takes no leading plus, so it is removed here. "+-5" keeps its plus and is then
  // refused instead of reading as -5.
  if (number.size() > 1 && number[0] == '+' && number[1] != '-' && number[1] != '+') {
    number.remove_prefix(1);
  }
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::general);
  bool fits = ec == std::errc() || ec == std::errc::result_out_of_range;
  // The whole text has to be a number: "1e3" gives 1000, "12abc" gives none.
  if (number.empty() || !fits || end != number.data() + number.size()) return std::nullopt;
  // Out of range leaves the value untouched; strtod gives the infinity or the zero.
  if (ec == std::errc::result_out_of_range)
    value = std::strtod(std::string(number).c_str(), nullptr);
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Casting a double outside the range is undefined, so the limits are handled first. 2^63 itself
  // does not fit an int64_t but -2^63 does, hence >= here and < below.
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

FrameSize read_frame_size(const sql::Database& db) {
  // A side that is missing, unreadable or not positive becomes 0; one too large for 32 bits is
  // held at the maximum.
  auto side = [&db](const char* key) -> uint32_t {
    auto v = read_meta_int(db, key);
    if (!v || *v <= 0) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(*v, std::numeric_limits<uint32_t>::max()));
  };
  return FrameSize{side("width"), side("height")};
}

std::optional<std::string> thumb_data_url(std::optional<std::string_view> bytes) {
  if (!bytes || bytes->empty()) return std::nullopt;
  // The length includes the terminator: three bytes need a buffer of 5, of which 4 characters
  // stay.
  size_t size = sodium_base64_encoded_len(bytes->size(), sodium_base64_VARIANT_ORIGINAL);
  std::string encoded(size, '\0');
  sodium_bin2base64(encoded.data(), size, reinterpret_cast<const unsigned char*>(bytes->data()),
                    bytes->size(), sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(size - 1);  // the terminating NUL
  return "data:image/jpeg;base64," + encoded;
}

// The view points into memory owned by SQLite and holds only until the statement is stepped, reset
// or finalized.
std::optional<std::string_view> blob_column(const sql::Statement& st, int col) {
  if (st.column_type(col) != SQLITE_BLOB) return std::nullopt;
  const void* data = sqlite3_column_blob(st.handle(), col);
  int size = sqlite3_column_bytes(st.handle(), col);
  // SQLite gives a null pointer for a blob of length zero. An empty view keeps that apart from a
  // column of another type.
  if (data == nullptr || size <= 0) return std::string_view();
  return std::string_view(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::optional<std::string> tracklet_thumb(const sql::Database& db, int64_t tracklet) {
  try {
    auto st = db.prepare("SELECT thumb FROM tracklets WHERE id = ?1");
    st.bind(1, tracklet);
    if (!st.step()) return std::nullopt;
    // The bytes are encoded into a string of their own while st is still alive.
    return thumb_data_url(blob_column(st, 0));
  } catch (const sql::Error&) {
    return std::nullopt;
  }
}

const sql::Database* PeopleDbCache::get(const std::string& file_hash) {
  auto it = opened_.find(file_hash);
  // A failed opening is stored as well, so it is not tried again. Map entries do not move, so
  // pointers handed out earlier survive later insertions.
  if (it == opened_.end()) it = opened_.emplace(file_hash, open_people_db(file_hash)).first;
  return it->second ? &*it->second : nullptr;
}

}  // namespace tovu
