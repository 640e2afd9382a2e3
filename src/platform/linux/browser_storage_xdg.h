// The browser store on Linux: a small key/value file of the project's own in
// the user's config folder, so that the values (the installation id among
// them) outlive the process and the engine's data folder.
#ifndef VISTRAMA_PLATFORM_LINUX_BROWSER_STORAGE_XDG_H_
#define VISTRAMA_PLATFORM_LINUX_BROWSER_STORAGE_XDG_H_

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/foundation/browser_storage.h"

namespace tesselo {

class BrowserStorageXdg : public BrowserStorage {
 public:
  // The file inside the store's folder.
  static constexpr char kFileName[] = "browser_storage.txt";
  // Larger files are not read, and no Set may make the file larger.
  static constexpr size_t kMaxFileBytes = 1024 * 1024;

  // Opens the store kept in `folder` (UTF-8, absolute) and loads its file. A
  // missing file is an empty store; so is a file that cannot be read or is
  // not a store (see corrupt_at_open), which stays untouched until the first
  // Set replaces it. The folder is created, owner-only, by the first Set.
  // An empty `folder` gives a store that keeps values in memory only.
  explicit BrowserStorageXdg(const std::string& folder);

  // The store in $XDG_CONFIG_HOME/vistrama (default ~/.config/vistrama).
  static std::unique_ptr<BrowserStorageXdg> CreateDefault();

  // Any thread.
  bool Get(const std::string& key, std::string* value) override;
  // Any thread. Changes the value in memory and replaces the file atomically
  // (temporary file, sync, rename), owner-only. False when the file cannot be
  // written (the value is still kept for this process) or when the store
  // would grow beyond kMaxFileBytes (nothing changes).
  bool Set(const std::string& key, const std::string& value) override;

  const std::string& file_path() const { return file_path_; }
  bool corrupt_at_open() const { return corrupt_at_open_; }

 private:
  void Load();
  // Writes `text` as the file.
  bool Save(const std::string& text);

  const std::string folder_;
  const std::string file_path_;
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
  bool corrupt_at_open_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_BROWSER_STORAGE_XDG_H_
