// The user's folders and the engine's per-installation data folder.
#ifndef VISTRAMA_CORE_FOUNDATION_APP_DATA_H_
#define VISTRAMA_CORE_FOUNDATION_APP_DATA_H_

#include <mutex>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// The platform gives the user's folders; the base names and creates the data
// folder inside the application-support folder. Any thread. The platform's is
// installed at start-up (InstalledService); until then Get() answers with an
// instance that knows no folder (every folder empty).
class AppData : public InstalledService<AppData> {
 public:
  // The instance that knows no folder: made on first use, never freed.
  static AppData* Fallback();

  virtual ~AppData() = default;

  // Each gives an absolute path without trailing '/', empty when the
  // platform cannot tell.
  virtual string16 GetHomeFolder() = 0;
  virtual string16 GetPicturesFolder() = 0;
  virtual string16 GetDesktopFolder() = 0;
  virtual string16 GetApplicationSupportFolder() = 0;

  // GetApplicationSupportFolder() + "/Vistrama/" + the installation id. The
  // first call on this object creates it and its missing parents, owner-only;
  // a failure is not retried (later file operations inside fail on their
  // own). Nothing is created when the application-support folder is unknown.
  string16 GetDataFolder();
  // The data folder + "/ua", created on the first call in the same way.
  string16 GetLogFolder();
  // GetLogFolder() + "/" + name.
  string16 GetLogFilePath(const string16& name);
  // GetDataFolder() + "/" + name.
  string16 GetDataFilePath(const string16& name);

 protected:
  AppData() = default;
  AppData(const AppData&) = delete;
  AppData& operator=(const AppData&) = delete;

 private:
  std::once_flag dataFolderCreated_;
  std::once_flag logFolderCreated_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_APP_DATA_H_
