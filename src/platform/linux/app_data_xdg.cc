#include "platform/linux/app_data_xdg.h"

#include <string>

#include "core/foundation/utf.h"
#include "platform/linux/xdg_folders.h"

namespace tesselo {
namespace {

// A folder whose name is not UTF-8 cannot be named in the engine's text.
string16 ToPath(const std::string& native) {
  string16 path;
  if (!tesselo::ConvertUtf8ToUtf16(native, &path)) path.clear();
  return path;
}

}  // namespace

AppDataXdg::AppDataXdg()
    : home_(ToPath(GetHomeFolderPath())),
      pictures_(ToPath(GetXdgUserFolder("PICTURES", "Pictures"))),
      desktop_(ToPath(GetXdgUserFolder("DESKTOP", "Desktop"))),
      applicationSupport_(ToPath(GetXdgDataHome())) {}

}  // namespace tesselo
