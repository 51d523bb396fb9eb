/*
 * Turns a count of seconds into calendar text by integer arithmetic alone, so the local time zone
 * plays no part; the current time goes through the same conversion.
 */
#include "lib/timestamp.hpp"

#include <chrono>
#include <cstdio>

namespace tovu {

std::string utc_text_from_unix(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Days to civil date on 400-year eras counted from 0000-03-01.
  int64_t z = days + 719468;
  // An era has 146097 days. For second 0, z is 719468, era 4, doe 135080, yoe 369 and doy 306.
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t year = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // Years here begin in March, so January and February belong to the next one: second 0 has mp 10,
  // month 1 and year 1969, raised to 1970.
  if (month <= 2) ++year;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld+00:00",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest % 3600 / 60), static_cast<long long>(rest % 60));
  return buf;
}

std::string now_utc_text() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::floor<std::chrono::seconds>(now).count();
  return utc_text_from_unix(secs);
}

}  // namespace tovu
