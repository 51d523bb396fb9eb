#pragma once
// A reel as the engine stored it (tables reels and reel_members): its name, its length and its
// members with their place on the reel's time line.
#include <string>

#include "lib/json.hpp"

namespace tovu::library {

// The reel view of a reel identity, or null when there is no such reel (or no database, or
// one without reels). Failures are CommandError in the database's words.
Json reel_view(const std::string& file_hash);

}  // namespace tovu::library
