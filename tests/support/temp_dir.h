// A fresh folder under the test framework's temporary folder, removed with
// everything in it when the helper goes.
#ifndef VISTRAMA_TESTS_SUPPORT_TEMP_DIR_H_
#define VISTRAMA_TESTS_SUPPORT_TEMP_DIR_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tesselo {
namespace testing_support {

class ScopedTempDir {
 public:
  // `prefix` names the folder for whoever finds one left by a crashed run.
  explicit ScopedTempDir(const std::string& prefix = "vistrama") {
    std::string root = ::testing::TempDir();
    if (root.empty() || root.back() != '/') root += '/';
    std::string templ = root + prefix + "-XXXXXX";
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~ScopedTempDir() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (!error) return;
    // A test took permissions away: give them back and try once more.
    namespace fs = std::filesystem;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory(error) && !it->is_symlink(error)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
      }
    }
    fs::remove_all(path_, error);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // False when the folder could not be made; path() is then empty.
  bool ok() const { return !path_.empty(); }
  // The folder, without a trailing slash.
  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_TEMP_DIR_H_
