#pragma once
// The recently opened files the library lists beside the engine's projects: the table
// `opened` of tovu.db, and the settings list `hidden_recents` of projects the user took off
// the list (or deleted; a deleted project comes back only once it is set up again).
#include <string>
#include <vector>

namespace tovu::library {

// Records that the user opened the video: true when written, false when there is no database
// or no table `opened` yet. A text that is not a file hash is refused (CommandError).
bool note_opened(const std::string& file_hash, const std::string& source_file, double duration_s);
// Appends the hashes not hidden yet; saves the settings only when one was new. Every text
// must be a file hash (CommandError otherwise, nothing saved).
void hide_recents(const std::vector<std::string>& file_hashes);
// Takes the hashes off the hidden list. A deleted project stays hidden unless `set_up` is
// true, which records that it was set up again, or an earlier restore recorded that.
void restore_recents(const std::vector<std::string>& file_hashes, bool set_up);

}  // namespace tovu::library
