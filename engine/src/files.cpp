#include "files.hpp"

#include <unistd.h>

#include <chrono>

#include "lib/text.hpp"
#include "folders/work_dir.hpp"
#include "output.hpp"
#include "proc.hpp"

namespace tovu::standin {

fs::path work_dir() {
  return resolve_work_dir();
}

fs::path output_root() {
  auto out = env_text("TOVU_OUTPUT_DIR");
  if (out && !out->empty() && (*out)[0] == '/') return fs::path(*out);
  return work_dir() / "out";
}

fs::path partial_path_for(const fs::path& target) {
  return target.parent_path() /
         (".tovu-partial-" + std::to_string(::getpid()) + "-" + target.filename().string());
}

PartialFile::PartialFile(fs::path target)
    : target_(std::move(target)), partial_(partial_path_for(target_)) {
  std::error_code ec;
  fs::create_directories(target_.parent_path(), ec);
  slot_ = register_temp(partial_);
}

PartialFile::~PartialFile() {
  if (!done_) {
    std::error_code ec;
    fs::remove(partial_, ec);
  }
  unregister_temp(slot_);
}

void PartialFile::commit() {
  if (auto failure = rename_over(partial_, target_)) {
    throw JobError{1, "Tovu couldn't save " + target_.filename().string() + " (" + *failure + ")."};
  }
  done_ = true;
  unregister_temp(slot_);
  slot_ = -1;
}

ScratchDir::ScratchDir() {
  static int made = 0;
  dir_ = work_dir() / "cache" /
         (".tovu-partial-" + std::to_string(::getpid()) + "-scratch" + std::to_string(++made));
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec)
    throw JobError{1, "Tovu couldn't make room for its working files (" + ec.message() + ")."};
  slots_.push_back(register_temp(dir_, true));
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
  for (int slot : slots_) unregister_temp(slot);
}

fs::path ScratchDir::file(const std::string& name) {
  fs::path path = dir_ / name;
  slots_.push_back(register_temp(path));
  return path;
}

void write_file_atomic(const fs::path& target, const std::string& bytes) {
  PartialFile partial(target);
  if (auto failure = write_temporary_file(target, bytes, {.temp = partial.path()})) {
    throw JobError{1, "Tovu couldn't write " + target.filename().string() + " (" + *failure + ")."};
  }
  partial.commit();
}

void remove_stale_partials(const std::vector<fs::path>& folders) {
  auto now = fs::file_time_type::clock::now();
  for (const auto& folder : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.rfind(".tovu-partial-", 0) != 0) continue;
      std::error_code tec;
      auto written = fs::last_write_time(it->path(), tec);
      if (tec || now - written < std::chrono::hours(1)) continue;
      std::error_code rec;
      fs::remove_all(it->path(), rec);
    }
  }
}

std::vector<fs::path> engine_folders() {
  std::vector<fs::path> folders;
  fs::path work = work_dir();
  folders.push_back(work);
  folders.push_back(work / "clips");
  folders.push_back(work / "cache");
  for (const char* parent : {"media", "cache/premade"}) {
    std::error_code ec;
    for (fs::directory_iterator it(work / parent, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory()) folders.push_back(it->path());
    }
  }
  fs::path out = output_root();
  folders.push_back(out / "From links");
  std::error_code ec;
  for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory()) continue;
    for (const char* sub : {"Highlight cut", "Clips", "Stills"})
      folders.push_back(it->path() / sub);
  }
  return folders;
}

void move_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return;
  if (ec != std::errc::cross_device_link) {
    throw JobError{1,
                   "Tovu couldn't move " + from.filename().string() + " (" + ec.message() + ")."};
  }
  PartialFile partial(to);
  fs::copy_file(from, partial.path(), fs::copy_options::overwrite_existing, ec);
  if (ec)
    throw JobError{1,
                   "Tovu couldn't move " + from.filename().string() + " (" + ec.message() + ")."};
  partial.commit();
  fs::remove(from, ec);
}

}  // namespace tovu::standin
