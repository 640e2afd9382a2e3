// The user's folders on Linux: the home folder, the XDG user folders for
// pictures and desktop, and $XDG_DATA_HOME as the application-support folder.
#ifndef VISTRAMA_PLATFORM_LINUX_APP_DATA_XDG_H_
#define VISTRAMA_PLATFORM_LINUX_APP_DATA_XDG_H_

#include "core/foundation/app_data.h"

namespace tesselo {

class AppDataXdg : public AppData {
 public:
  // Reads the folders from the environment once, now, so that they cannot
  // change under a running process.
  AppDataXdg();

  string16 GetHomeFolder() override { return home_; }
  string16 GetPicturesFolder() override { return pictures_; }
  string16 GetDesktopFolder() override { return desktop_; }
  string16 GetApplicationSupportFolder() override { return applicationSupport_; }

 private:
  const string16 home_;
  const string16 pictures_;
  const string16 desktop_;
  const string16 applicationSupport_;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_APP_DATA_XDG_H_
