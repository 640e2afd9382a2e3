/*
 * Checks which places a local layout offers on Linux, and with what ids, texts and images, against
 * a temporary tree of folders. The fixture installs a fake AppData and the POSIX layout factory
 * for as long as each test runs. A test first fills in the fake's folder paths and only then
 * creates a layout, whose sections or items it compares. The texts come from the shipped string
 * table, which is loaded once before the first test. The last test uses no fixture and checks the
 * installing function alone.
 */
#include "platform/linux/channels/local_layout_posix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channels/local_layout_test_support.h"
#include "core/channels/layout.h"
#include "core/channels/local_layout.h"
#include "core/foundation/app_data.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/utf.h"
#include "platform/linux/main_loop_linux.h"

namespace tesselo {
namespace {

using testing_support::LocalPlacesTree;

// Returns whatever the test last stored in its two fields, so one test can try several homes and
// desktops in turn. The pictures and application support folders stay empty.
class FakeAppData : public AppData {
 public:
  string16 GetHomeFolder() override { return home; }
  string16 GetPicturesFolder() override { return string16(); }
  string16 GetDesktopFolder() override { return desktop; }
  string16 GetApplicationSupportFolder() override { return string16(); }

  string16 home;
  string16 desktop;
};

class LocalLayoutPosixTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The shipped texts, loaded before anything asks for the table.
    // tests/platform/channels/data -> the source root.
    std::filesystem::path root(VISTRAMA_TEST_DATA_DIR);
    // Four steps up: from data to channels, platform, tests and then the source root. A trailing
    // slash in the macro would use up one step.
    for (int i = 0; i < 4; ++i) root = root.parent_path();
    ConfigSettings::Instance()->Set(u"Localization", u"File",
                                    Utf8ToUtf16((root / "resources" / "strings.xml").string()));
    ASSERT_TRUE(LocalizedStrings::Instance()->Load());
  }

  void SetUp() override {
    ASSERT_TRUE(tree_.ok());
    tree_.Dir("home/Desktop");
  }

  // The place sections of a new local layout.
  std::vector<LayoutSubheader> Places() {
    // A new layout on each call, so that paths changed in folders_ since the last call count. A
    // failed creation gives an empty list, which the callers' comparisons then report.
    std::shared_ptr<LocalLayout> local = LocalLayout::Create();
    if (!local) return {};
    return local->BuildLayout({u"Local", u"local:"}).list.subheaders;
  }

  MainLoopLinux loop_;
  LocalPlacesTree tree_;
  FakeAppData folders_;
  // Declared after folders_, and so destroyed before it: the installed pointer never outlives the
  // object. The factory pair below follows the same order.
  AppData::ScopedInstall installedFolders_{&folders_};
  LocalLayoutPosixFactory factory_;
  LocalLayoutFactory::ScopedInstall installedFactory_{&factory_};
};

TEST_F(LocalLayoutPosixTest, OffersTheDesktopTheHomeFolderAndTheDisks) {
  folders_.home = tree_.Path("home");
  folders_.desktop = tree_.Path("home/Desktop");
  const std::vector<LayoutSubheader> places = Places();

  const struct {
    string16 id;
    string16 title;
    string16 tooltip;
    // Name of the normal image. The pressed one is the same name with ".dn" added, as in
    // "sidebar.subheader.home.mac.dn".
    const char* image;
  } cases[] = {
      {u"subheader:" + folders_.desktop, u"Desktop", u"Desktop", "sidebar.subheader.desktop.mac"},
      {u"subheader:" + folders_.home, u"home", u"Home folder", "sidebar.subheader.home.mac"},
      {u"subheader:volumes", u"Disks", u"Devices", "sidebar.subheader.mycomp.mac"},
  };
  // Fatal on a mismatch, because the loop indexes places by the position in the table.
  ASSERT_EQ(places.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(Utf16ToUtf8(c.id));
    EXPECT_EQ(places[i].id, c.id);
    const std::vector<LayoutButton>& buttons = places[i].buttons.at(u"sb").buttons;
    // The first button carries the images, the second the title and tooltip.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[0].resource.reg == LocalPlacesTree::Part(c.image));
    EXPECT_TRUE(buttons[0].resource.dn ==
                LocalPlacesTree::Part((std::string(c.image) + ".dn").c_str()));
    EXPECT_EQ(buttons[1].text.title, c.title);
    EXPECT_EQ(buttons[1].text.tooltip, c.tooltip);
  }
}

TEST_F(LocalLayoutPosixTest, MissingFoldersAreNotOfferedAndTheDisksAlwaysAre) {
  const string16 home = tree_.Path("home");
  const string16 desktop = tree_.Path("home/Desktop");
  // Each row lists the expected ids in order. One path given as both home and desktop yields one
  // place, not two. In the last row the home is the Desktop folder and the desktop is a plain
  // file, so only the home and the disks remain.
  const struct {
    const char* what;
    string16 home;
    string16 desktop;
    std::vector<string16> ids;
  } cases[] = {
      {"no desktop folder",
       home,
       tree_.Path("home/missing"),
       {u"subheader:" + home, u"subheader:volumes"}},
      {"the desktop is the home folder", home, home, {u"subheader:" + home, u"subheader:volumes"}},
      {"no home folder",
       tree_.Path("gone"),
       desktop,
       {u"subheader:" + desktop, u"subheader:volumes"}},
      {"nothing known", u"", u"", {u"subheader:volumes"}},
      {"a file for a folder",
       tree_.Path("home/Desktop"),
       tree_.Path("file"),
       {u"subheader:" + desktop, u"subheader:volumes"}},
  };
  // Must exist before the loop, or the last row would test a missing path instead of a file.
  tree_.File("file");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folders_.home = c.home;
    folders_.desktop = c.desktop;
    std::vector<string16> ids;
    for (const LayoutSubheader& place : Places()) ids.push_back(place.id);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(LocalLayoutPosixTest, TheDisksShowTheDriveImageAndTheFirstPlaceIsTheDefault) {
  folders_.home = tree_.Path("home");
  folders_.desktop = tree_.Path("home/Desktop");
  // The photo's folder, card, is what should appear as the only disk.
  tree_.File("media/card/a.jpg");
  std::shared_ptr<LocalLayout> local = LocalLayout::Create();
  ASSERT_NE(local, nullptr);
  // For the default place both paths in the URI are the desktop.
  EXPECT_EQ(local->GetDefaultUri(), u"local:dir-" + folders_.desktop + u":" + folders_.desktop);
  const Layout disks = local->BuildLayout({u"Local", u"local:volume:"});
  const LayoutSubheader* items = disks.list.GetCurrentSubheader();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->items.size(), 1u);
  EXPECT_EQ(items->items[0].text.title, u"card");
  const LayoutButton& drive = items->items[0].buttons.at(u"il").buttons.at(0);
  EXPECT_TRUE(drive.resource.reg == LocalPlacesTree::Part("sidebar.item.drive.mac"));

  // A folder's back item reads its text from the shipped table.
  const Layout home =
      local->BuildLayout({u"Local", u"local:dir-" + folders_.home + u":" + folders_.desktop});
  ASSERT_NE(home.list.GetCurrentSubheader(), nullptr);
  EXPECT_EQ(home.list.GetCurrentSubheader()->items.at(0).text.title, u"Back one folder");
}

TEST(LinuxLocalPlacesTest, InstallingMakesLocalLayoutsOfLinux) {
  // Starts with no factory, so the first check can only pass through what the call below installs.
  LocalLayoutFactory::ScopedInstall restore(nullptr);
  InstallLinuxLocalPlaces();
  EXPECT_NE(dynamic_cast<LocalLayoutPosixFactory*>(LocalLayoutFactory::Get()), nullptr);
  // Installing a second time must still leave a POSIX factory in place.
  InstallLinuxLocalPlaces();
  EXPECT_NE(dynamic_cast<LocalLayoutPosixFactory*>(LocalLayoutFactory::Get()), nullptr);
}

}  // namespace
}  // namespace tesselo
