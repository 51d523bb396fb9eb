#pragma once
// Child processes (ffmpeg and ffprobe) and what happens when the engine is told to stop.
//
// Children stay in the engine's process group, so the app's kill of the group reaches them,
// and get SIGKILL when the engine dies. SIGTERM and SIGINT kill the children, delete the
// registered temporary files and exit 143.
#include <signal.h>
#include <sys/types.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovu::standin {

namespace fs = std::filesystem;

void install_stop_handlers();

// Temporary files and folders removed on a stop or a failure; a folder is removed after the
// files (it must be empty by then). unregister once the file has its final name.
int register_temp(const fs::path& path, bool is_folder = false);
void unregister_temp(int slot);
// Removes every registered temporary (a failed job's leftovers).
void remove_registered_temps();
// A folder the job made, as the folder above it (a descriptor the caller keeps open) and its
// name there: a stop removes it, when empty, as a failure does. Forgotten all at once when the
// job settles its folders.
void register_made_folder(int parent, const std::string& name);
void forget_made_folders();

// Holds off SIGTERM and SIGINT while it lives: a stop that lands meanwhile takes effect once it
// ends. For the write of a record and the letting go of the files it names, which a stop must
// find either both done or neither.
class StopsHeld {
 public:
  // Whether a stop has landed while held and waits to take effect.
  static bool stop_waiting();

  StopsHeld();
  ~StopsHeld();
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;

 private:
  sigset_t old_;
};

struct ToolRun {
  int exit_code = -1;                // -1 when the tool did not exit normally
  std::deque<std::string> err_tail;  // the last lines of its stderr
};

// Runs argv[0] (an absolute path) with stdin from /dev/null; on_out gets its stdout as it
// arrives. Throws JobError(kExitNoTools) when it cannot be started.
ToolRun run_tool(const std::vector<std::string>& argv,
                 const std::function<void(std::string_view)>& on_out = {});

// Collects a tool's whole stdout.
ToolRun run_tool_capture(const std::vector<std::string>& argv, std::string& out);

}  // namespace tovu::standin
