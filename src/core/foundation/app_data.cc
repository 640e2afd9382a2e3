#include "core/foundation/app_data.h"

#include "core/foundation/file_system.h"
#include "core/foundation/instance_id.h"

namespace tesselo {
namespace {

// Used until the host installs the platform's folders.
class NoFoldersAppData : public AppData {
 public:
  string16 GetHomeFolder() override { return string16(); }
  string16 GetPicturesFolder() override { return string16(); }
  string16 GetDesktopFolder() override { return string16(); }
  string16 GetApplicationSupportFolder() override { return string16(); }
};

// Folders are only made under a folder the platform could name: never a tree
// from the file system root for an empty or relative one.
bool IsAbsolute(const string16& folder) { return !folder.empty() && folder[0] == u'/'; }

}  // namespace

AppData* AppData::Fallback() {
  static AppData* const app_data = new NoFoldersAppData;
  return app_data;
}

string16 AppData::GetDataFolder() {
  const string16 support = GetApplicationSupportFolder();
  const string16 folder = support + u"/Vistrama/" + GetInstanceId();
  if (IsAbsolute(support)) std::call_once(dataFolderCreated_, [&] { CreateDirectories(folder); });
  return folder;
}

string16 AppData::GetLogFolder() {
  const string16 folder = GetDataFolder() + u"/ua";
  if (IsAbsolute(GetApplicationSupportFolder()))
    std::call_once(logFolderCreated_, [&] { CreateDirectories(folder); });
  return folder;
}

string16 AppData::GetLogFilePath(const string16& name) { return GetLogFolder() + u"/" + name; }

string16 AppData::GetDataFilePath(const string16& name) { return GetDataFolder() + u"/" + name; }

}  // namespace tesselo
