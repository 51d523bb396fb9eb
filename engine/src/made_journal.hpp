#pragma once
// A note of each file a job puts under its final name outside the work folder, kept in the work
// folder while the job lives. A job killed before its record names such a file (the app's stop
// ends in a kill when the job does not go in time) leaves its note: the next job writing in that
// folder removes the file, while it is still the very file noted and no record names a file of
// its name. Nothing is guessed from names on disk alone.
#include <sys/stat.h>

#include <string>

namespace tovu::standin {

// Notes, before it goes under `name` in the folder `folder` holds, the made file `file` is.
void note_made(int folder, const std::string& name, const struct stat& file);

// This job's notes are done with: every file it made is recorded or removed.
void end_made_notes();

// Removes from the folder what the notes of dead jobs say they made there and no record names.
void settle_dead_notes(int folder);

}  // namespace tovu::standin
