#include "media/tool_checks.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "lib/files.hpp"
#include "lib/json_fields.hpp"
#include "lib/text.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

// Enough for every candidate the search goes through, with room for a few past ones.
constexpr size_t kKept = 8;

struct Store {
  std::vector<ProgramFile> passed;
  static void fields(auto& self, auto&& field) { field("passed", self.passed); }
};

int64_t nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::optional<ProgramFile> executable_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (::access(path.c_str(), X_OK) != 0) return std::nullopt;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ProgramFile{(ec ? path : absolute).lexically_normal().string(),
                     static_cast<uint64_t>(st.st_dev),
                     static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size),
                     nanoseconds(st.st_mtim),
                     nanoseconds(st.st_ctim)};
}

int64_t now_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanoseconds(t);
}

}  // namespace

std::optional<ProgramFile> program_file(const fs::path& program) {
  if (program.empty()) return std::nullopt;
  if (program.has_parent_path()) return executable_file(program);
  // As the program search does: each PATH entry in order, an empty one meaning the current
  // folder, and the system's default list when PATH is not set.
  std::string search = env_text("PATH").value_or("/bin:/usr/bin");
  size_t start = 0;
  while (true) {
    size_t colon = search.find(':', start);
    std::string folder = search.substr(start, colon == std::string::npos ? colon : colon - start);
    if (auto found = executable_file(fs::path(folder.empty() ? "." : folder) / program)) {
      return found;
    }
    if (colon == std::string::npos) return std::nullopt;
    start = colon + 1;
  }
}

ToolChecks::ToolChecks(fs::path store, std::chrono::milliseconds settled)
    : store_(std::move(store)), settled_(settled) {}

std::vector<ProgramFile> ToolChecks::read_store() const {
  auto text = read_file_text(store_);
  if (!text) return {};
  try {
    auto parsed = parse_json(*text);
    if (!parsed.ok) return {};
    return read_record<Store>(parsed.root, parsed.repeated).passed;
  } catch (const std::exception&) {
    return {};  // unreadable: every tool is checked again and the file rewritten
  }
}

void ToolChecks::remember(const ProgramFile& file) {
  // Other processes write the store too: it is read under the lock beside it that every
  // writer holds, so passes they record meanwhile are kept. This one goes last.
  std::error_code ec;
  fs::create_directories(store_.parent_path(), ec);
  std::string lock_error;
  auto lock = FileLock::acquire(lock_path_for(store_), lock_error);
  if (!lock) return;  // not remembered: checked again next time
  std::vector<ProgramFile> passed;
  for (const auto& p : read_store()) {
    if (p.path != file.path) passed.push_back(p);
  }
  passed.push_back(file);
  if (passed.size() > kKept) passed.erase(passed.begin(), passed.end() - kKept);
  // Under one partial name, as every writer holds the lock: one a killed writer left is
  // written over by the next.
  fs::path part = store_;
  part += ".part";
  if (!write_file_atomically(store_, to_compact(write_record(Store{passed})), {.temp = part}))
    passed_ = passed;
}

bool ToolChecks::works(const fs::path& program, const Check& check) {
  auto file = program_file(program);
  if (file) {
    std::lock_guard lock(mutex_);
    if (!loaded_) {
      passed_ = read_store();
      loaded_ = true;
    }
    if (std::find(passed_.begin(), passed_.end(), *file) != passed_.end()) return true;
  }
  if (check(program)) return false;
  if (!file) return true;  // ran, though its file could not be told: nothing to remember
  // The stamps are read again after the check: a file changed meanwhile is not remembered.
  auto after = program_file(program);
  int64_t age = now_ns() - std::max(file->modified_ns, file->changed_ns);
  if (after == file && age >= settled_.count() * 1'000'000) {
    std::lock_guard lock(mutex_);
    remember(*file);
  }
  return true;
}

ToolChecks& tool_checks() {
  static ToolChecks checks([] {
    auto cache = env_text("XDG_CACHE_HOME");
    fs::path base;
    if (cache && fs::path(*cache).is_absolute()) {
      base = *cache;
    } else {
      base = fs::path(env_text("HOME").value_or("/")) / ".cache";
    }
    return base / "app.tovu.desktop" / "tool-checks.json";
  }());
  return checks;
}

}  // namespace tovu
