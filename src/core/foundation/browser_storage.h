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
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_BROWSER_STORAGE_H_
