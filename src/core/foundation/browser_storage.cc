/*
 * Keeps key/value text in a mutex-guarded map for the life of the process, and builds a
 * compare-and-set out of the virtual Get and Set, so a store that overrides only those two still
 * has one.
 */
#include "core/foundation/browser_storage.h"

#include <map>
#include <mutex>

namespace tesselo {
namespace {

// The store used until the host installs its own: it keeps values for the
// life of the process only.
class InMemoryBrowserStorage : public BrowserStorage {
 public:
  bool Get(const std::string& key, std::string* value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) {
      value->clear();
      return false;
    }
    *value = it->second;
    return true;
  }

  bool Set(const std::string& key, const std::string& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty value is not kept as an entry, so a later Get answers false for the key, as for one
    // never set.
    if (value.empty())
      values_.erase(key);
    else
      values_[key] = value;
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

}  // namespace

BrowserStorage* BrowserStorage::Fallback() {
  static BrowserStorage* const storage = new InMemoryBrowserStorage;
  return storage;
}

bool BrowserStorage::CompareAndSet(const std::string& key, const std::string& expected,
                                   const std::string& value, std::string* stored) {
  std::string current;
  Get(key, &current);
  const bool set = current == expected && Set(key, value);
  // A failed Get may leave *stored untouched; clearing it keeps the caller's old text from passing
  // as the stored value.
  if (!Get(key, stored)) stored->clear();
  return set;
}

}  // namespace tesselo
