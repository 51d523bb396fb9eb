#include "project.hpp"

#include "files.hpp"
#include "naming/folder_name.hpp"

namespace tovu::standin {
namespace {

bool used_by_other_project(const sql::Database& db, const fs::path& folder,
                           const std::string& file_hash) {
  auto st = db.prepare("SELECT COUNT(*) FROM runs WHERE output_dir = ?1 AND file_hash != ?2");
  st.bind(1, folder.string());
  st.bind(2, file_hash);
  return st.step() && st.int64(0) > 0;
}

std::string numbered(const std::string& name, int n) {
  return n == 1 ? name : name + " (" + std::to_string(n) + ")";
}

}  // namespace

std::string safe_name(const std::string& wanted) {
  return folder_safe_name(wanted).value_or("Tovu project");
}

fs::path project_folder(const sql::Database& db, const std::string& wanted_name,
                        const std::string& file_hash) {
  fs::path root = output_root();
  std::string name = safe_name(wanted_name);
  for (int n = 1;; ++n) {
    fs::path candidate = root / numbered(name, n);
    if (!used_by_other_project(db, candidate, file_hash)) return candidate;
  }
}

std::string free_cut_stem(const fs::path& project, const std::string& wanted) {
  std::string name = safe_name(wanted);
  for (int n = 1;; ++n) {
    std::string stem = numbered(name, n);
    std::error_code ec;
    bool taken = fs::exists(project / "Highlight cut" / (stem + ".mp4"), ec) ||
                 fs::exists(project / "Stills" / (stem + "_still1.jpg"), ec);
    if (!taken) return stem;
  }
}

}  // namespace tovu::standin
