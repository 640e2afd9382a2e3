/*
 * Checks which folders the Linux code reports for the home, application data, pictures, desktop
 * and log locations, given HOME, the XDG variables and the user-dirs.dirs file. XdgTestEnv
 * supplies the root folder that the expected paths start from. The data and log folders carry the
 * instance id in their path, so that test installs a browser storage to hold the id before it asks
 * for them.
 */
#include "platform/linux/app_data_xdg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/foundation/instance_id.h"
#include "core/foundation/utf.h"
#include "platform/linux/browser_storage_xdg.h"
#include "platform/xdg_test_env.h"

namespace tesselo {
namespace {

namespace fs = std::filesystem;

class AppDataXdgTest : public XdgTestEnv {
 protected:
  string16 Under(const std::string& relative) const { return Utf8ToUtf16(root_ + relative); }
};

TEST_F(AppDataXdgTest, FoldersComeFromTheXdgVariables) {
  AppDataXdg app_data;
  EXPECT_EQ(app_data.GetHomeFolder(), Under("/home"));
  EXPECT_EQ(app_data.GetApplicationSupportFolder(), Under("/data"));
  EXPECT_EQ(app_data.GetPicturesFolder(), Under("/home/Pictures"));
  EXPECT_EQ(app_data.GetDesktopFolder(), Under("/home/Desktop"));
}

TEST_F(AppDataXdgTest, UnsetOrRelativeDataHomeFallsBackBelowHome) {
  // A relative path in the variable is treated as if it were unset.
  SetEnv("XDG_DATA_HOME", "not/absolute");
  EXPECT_EQ(AppDataXdg().GetApplicationSupportFolder(), Under("/home/.local/share"));
  unsetenv("XDG_DATA_HOME");
  // Trailing slashes of HOME are dropped before the rest is added, so no double slash shows up in
  // the result.
  SetEnv("HOME", root_ + "/home//");
  EXPECT_EQ(AppDataXdg().GetApplicationSupportFolder(), Under("/home/.local/share"));
}

TEST_F(AppDataXdgTest, UserFoldersAreReadFromUserDirsFile) {
  fs::create_directories(root_ + "/config");
  std::ofstream(root_ + "/config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                     "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                     "XDG_PICTURES_DIR=\""
                                                  << root_
                                                  << "/photos/my \\\"best\\\"\"\n"
                                                     "XDG_MUSIC_DIR=\"relative/ignored\"\n";
  AppDataXdg app_data;
  EXPECT_EQ(app_data.GetDesktopFolder(), Under("/home/Schreibtisch"));
  // The backslashes before the inner quotes are escapes of the file's format and are gone from the
  // path.
  EXPECT_EQ(app_data.GetPicturesFolder(), Under("/photos/my \"best\""));
}

TEST_F(AppDataXdgTest, DataFolderIsCreatedOwnerOnlyUnderTheDataHome) {
  auto store = BrowserStorageXdg::CreateDefault();
  BrowserStorage::ScopedInstall installed(store.get());
  // Drops an id remembered earlier in this process, so that it is taken from the store just
  // installed.
  ResetInstanceIdForTesting();
  AppDataXdg app_data;
  const string16 id = GetInstanceId();
  EXPECT_EQ(app_data.GetDataFolder(), Under("/data/Vistrama/") + id);
  EXPECT_EQ(app_data.GetLogFolder(), Under("/data/Vistrama/") + id + u"/ua");
  for (const std::string& folder : {root_ + "/data", root_ + "/data/Vistrama",
                                    root_ + "/data/Vistrama/" + tesselo::Utf16ToUtf8(id),
                                    root_ + "/data/Vistrama/" + tesselo::Utf16ToUtf8(id) + "/ua"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  }
  // The id that names the folder is kept: a fresh store reads the same one.
  EXPECT_EQ(FormatInstanceId(BrowserStorageXdg::CreateDefault().get()), id);
  // Keeps this store's id from reaching later tests.
  ResetInstanceIdForTesting();
}

}  // namespace
}  // namespace tesselo
