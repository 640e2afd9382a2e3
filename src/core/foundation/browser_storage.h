// The host browser's own key/value preference store. It outlives the engine's
// data folder (it names it, through the installation id), so the platform
// implementation must persist across processes.
#ifndef VISTRAMA_CORE_FOUNDATION_BROWSER_STORAGE_H_
#define VISTRAMA_CORE_FOUNDATION_BROWSER_STORAGE_H_

#include <string>

#include "core/foundation/installed_service.h"

namespace tesselo {

// The platform's store is installed at start-up (InstalledService). Any
// thread.
class BrowserStorage : public InstalledService<BrowserStorage> {
 public:
  virtual ~BrowserStorage() = default;

  // BrowserStorage::Get() is the installed store; store->Get(key, &value)
  // reads a value.
  using InstalledService<BrowserStorage>::Get;

  // Used while none is installed (as in most tests): a store that keeps
  // values in memory for the life of the process. Made on first use, never
  // freed.
  static BrowserStorage* Fallback();

  // Reads the UTF-8 text stored under `key`. True with *value set when it
  // exists; false with *value emptied when it does not; false with *value
  // unchanged on any other failure.
  virtual bool Get(const std::string& key, std::string* value) = 0;

  // Stores `value` under `key`; an empty value removes the key. True unless
  // storing fails.
  virtual bool Set(const std::string& key, const std::string& value) = 0;

  // Stores `value` under `key` only while the key still holds `expected` (""
  // meaning absent), then sets *stored to what the key holds: `value`, or
  // what another writer put there first. True when `value` was stored. A
  // store shared between processes does the comparison and the write under
  // one lock that the other processes respect; this default, for stores of
  // one process, does Get, Set and Get again.
  virtual bool CompareAndSet(const std::string& key, const std::string& expected,
                             const std::string& value, std::string* stored);
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_BROWSER_STORAGE_H_
