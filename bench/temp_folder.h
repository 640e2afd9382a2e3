#ifndef VISTRAMA_BENCH_TEMP_FOLDER_H_
#define VISTRAMA_BENCH_TEMP_FOLDER_H_

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tesselo {
namespace bench {

// The folder database files live in: VISTRAMA_BENCH_DIR, else /dev/shm when
// it exists. On a disk every commit waits for its own fsync, so the figures
// would measure the disk (and whoever else is using it), not the code.
inline std::filesystem::path BenchRoot() {
  if (const char* dir = std::getenv("VISTRAMA_BENCH_DIR")) return dir;
  std::error_code ignored;
  if (std::filesystem::is_directory("/dev/shm", ignored)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// A fresh folder under BenchRoot, removed when it goes; path() is empty when
// it could not be made.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string pattern = (BenchRoot() / (prefix + ".XXXXXX")).string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace bench
}  // namespace tesselo

#endif  // VISTRAMA_BENCH_TEMP_FOLDER_H_
