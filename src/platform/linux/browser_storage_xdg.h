// The browser store on Linux: a small key/value file of the project's own in
// the user's config folder, so that the values (the installation id among
// them) outlive the process and the engine's data folder.
#ifndef VISTRAMA_PLATFORM_LINUX_BROWSER_STORAGE_XDG_H_
#define VISTRAMA_PLATFORM_LINUX_BROWSER_STORAGE_XDG_H_

#include <functional>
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
  // The file beside it that writers of every process lock (flock).
  static constexpr char kLockFileName[] = "browser_storage.lock";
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
  // Any thread. Under the lock that writers of every process take, reads the
  // file again (values other processes wrote become visible here), changes
  // the one key and replaces the file atomically (temporary file, sync,
  // rename), owner-only. False when the file cannot be written (the value is
  // still kept for this process) or when the store would grow beyond
  // kMaxFileBytes (nothing changes).
  bool Set(const std::string& key, const std::string& value) override;
  // Any thread. As Set, with the comparison made under the same lock.
  bool CompareAndSet(const std::string& key, const std::string& expected, const std::string& value,
                     std::string* stored) override;

  const std::string& file_path() const { return filePath_; }
  bool corrupt_at_open() const { return corruptAtOpen_; }

 private:
  void Load();
  // Replaces *values with the file's; false, with *values empty, when the
  // file cannot be read or is not a store.
  bool ReadFile(std::map<std::string, std::string>* values) const;
  // Writes `text` as the file.
  bool Save(const std::string& text);
  // Under mutex_: the descriptor of the locked lock file (closing it lets go),
  // or -1 when there is no folder or it cannot be made or locked.
  int LockFile();
  // The shared step of Set and CompareAndSet: `change` sees the key's value
  // as the file holds it now (null when absent) and gives the value to store
  // ("" removes the key), or null to leave the file alone. True when a value
  // was stored.
  bool Update(const std::string& key,
              const std::function<const std::string*(const std::string* current)>& change);

  const std::string folder_;
  const std::string filePath_;
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
  bool corruptAtOpen_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_BROWSER_STORAGE_XDG_H_
