#pragma once
#include <cstdint>
#include <string>

namespace tovu {

// UTC time stamp text as written into the database: YYYY-MM-DDTHH:MM:SS+00:00.
std::string now_utc_text();
// The same text for a count of whole seconds since 1970-01-01 (negative counts as 0).
std::string utc_text_from_unix(int64_t seconds);

}  // namespace tovu
