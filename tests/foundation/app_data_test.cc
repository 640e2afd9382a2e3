/*
 * Checks which data and log paths AppData builds from the application support folder and the
 * instance id, and when it makes those folders on disk. The fixture gives each test a temporary
 * folder and stores a known id before any path is asked for, so the expected paths can be written
 * out in full. FolderAppData supplies the support folder, while the path building under test stays
 * in the base class. The last two tests go through AppData::Get() and look at the installed
 * instance.
 */
#include "core/foundation/app_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/foundation/base64.h"
#include "core/foundation/browser_storage.h"
#include "core/foundation/instance_id.h"
#include "core/foundation/utf.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

namespace fs = std::filesystem;

class FolderAppData : public AppData {
 public:
  explicit FolderAppData(const string16& support) : support_(support) {}
  string16 GetHomeFolder() override { return u"/home/test"; }
  string16 GetPicturesFolder() override { return u"/home/test/Pictures"; }
  string16 GetDesktopFolder() override { return u"/home/test/Desktop"; }
  string16 GetApplicationSupportFolder() override { return support_; }

 private:
  string16 support_;
};

constexpr char16_t kId[] = u"00010203-0405-0607-0809-0a0b0c0d0e0f";

class AppDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test builds paths on an
    // empty dir_.
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
    // The in-memory store starts out with a known id.
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
    // Bytes 0 to 15, stored as Base64, come back as the hex digits of kId. The reset follows the
    // write so that an id read earlier does not hide the stored one.
    BrowserStorage::Get()->Set("InstanceId", Base64Encode(bytes, 16, '='));
    ResetInstanceIdForTesting();
  }
  void TearDown() override {
    BrowserStorage::Get()->Set("InstanceId", "");
    ResetInstanceIdForTesting();
  }

  string16 Dir() const { return tesselo::Utf8ToUtf16(dir_); }

  testing_support::ScopedTempDir temp_{"vistrama-appdata-test"};
  std::string dir_;
};

TEST_F(AppDataTest, DataAndLogFoldersAreNamedByTheIdAndOwnerOnly) {
  FolderAppData app_data(Dir() + u"/support");
  const string16 data_folder = Dir() + u"/support/Vistrama/" + kId;
  EXPECT_EQ(app_data.GetDataFolder(), data_folder);
  EXPECT_EQ(app_data.GetDataFilePath(u"prefs.sqlite"), data_folder + u"/prefs.sqlite");
  EXPECT_EQ(app_data.GetLogFolder(), data_folder + u"/ua");
  EXPECT_EQ(app_data.GetLogFilePath(u"log1"), data_folder + u"/ua/log1");
  for (const char* folder :
       {"/support", "/support/Vistrama", "/support/Vistrama/00010203-0405-0607-0809-0a0b0c0d0e0f",
        "/support/Vistrama/00010203-0405-0607-0809-0a0b0c0d0e0f/ua"}) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(fs::is_directory(dir_ + folder));
    // The test is for equality, so one group or other permission bit on any of the four levels
    // fails it.
    EXPECT_EQ(fs::status(dir_ + folder).permissions(), fs::perms::owner_all);
  }
}

TEST_F(AppDataTest, FailedCreationIsNotRetried) {
  // The unnamed stream closes at the end of the statement, so the file is in place before the
  // first folder request.
  std::ofstream(dir_ + "/blocker") << "a file where the folder should go";
  FolderAppData app_data(Dir() + u"/blocker");
  app_data.GetDataFolder();
  fs::remove(dir_ + "/blocker");
  EXPECT_EQ(app_data.GetDataFolder(), Dir() + u"/blocker/Vistrama/" + kId);
  // With the blocker gone a second attempt could succeed, so the missing folder shows that none
  // was made, though the path is still returned.
  EXPECT_FALSE(fs::exists(dir_ + "/blocker"));
}

TEST_F(AppDataTest, NothingIsCreatedWithoutAnApplicationSupportFolder) {
  AppData* app_data = AppData::Get();
  EXPECT_EQ(app_data->GetApplicationSupportFolder(), u"");
  EXPECT_EQ(app_data->GetDataFolder(), string16(u"/Vistrama/") + kId);
  EXPECT_EQ(app_data->GetLogFolder(), string16(u"/Vistrama/") + kId + u"/ua");
  EXPECT_FALSE(fs::exists("/Vistrama"));
}

TEST_F(AppDataTest, InstanceIsTheInstalledOne) {
  FolderAppData app_data(Dir());
  {
    AppData::ScopedInstall installed(&app_data);
    EXPECT_EQ(AppData::Get(), &app_data);
    EXPECT_EQ(AppData::Get()->GetDataFolder(), Dir() + u"/Vistrama/" + kId);
  }
  EXPECT_NE(AppData::Get(), &app_data);
}

}  // namespace
}  // namespace tesselo
