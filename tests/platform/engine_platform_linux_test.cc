// The Linux platform steps of start-up and the launcher's desktop entry.
#include "platform/linux/engine_platform_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/foundation/launcher_manager.h"
#include "core/foundation/storage.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/render/image_size.h"
#include "platform/linux/system_info_linux.h"
#include "support/system_info_fixture.h"
#include "support/temp_dir.h"
#include "xdg_test_env.h"

namespace tesselo {
namespace {

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string, so a
// missing entry shows up as a failed comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compares the complete entry text, so key order and the final newline count too. Backslash,
// newline, carriage return and tab become two-character escapes. A space is written as \s at the
// start of a value but stays as it is inside one, as in "Launch Vistrama". Control characters
// without an escape, here 0x07, 0x7F and 0x01, are dropped, and UTF-8 bytes pass through
// unchanged.
TEST(DesktopLinkEntryTest, EscapesValuesAsTheFormatRequires) {
  const struct Case {
    const char* title;
    const char* url;
    const char* name;  // the Name line's value
    const char* link;  // the URL line's value
  } cases[] = {
      {"Launch Vistrama", "https://vistrama.com/launch/index.php", "Launch Vistrama",
       "https://vistrama.com/launch/index.php"},
      {"a\\b", "https://h/?q=a&b=c", "a\\\\b", "https://h/?q=a&b=c"},
      // A line break cannot start a key of its own.
      {"x\nExec=rm -rf ~", "u\r\nType=Application", "x\\nExec=rm -rf ~", "u\\r\\nType=Application"},
      {" leading\tblank", "u", "\\sleading\\tblank", "u"},
      {"bell\a and del\x7F", "nul\x01", "bell and del", "nul"},
      {"Caf\xC3\xA9", "u", "Caf\xC3\xA9", "u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(DesktopLinkEntry(c.title, c.url), std::string("[Desktop Entry]\nVersion=1.0\n"
                                                            "Type=Link\nName=") +
                                                    c.name + "\nURL=" + c.link + "\n");
  }
}

// Runs the shortcut code against a data directory below root_. EntryPath is where an entry named
// "Vistrama" lands: the name argument plus ".desktop" in the applications folder.
class ShortcutsXdgTest : public XdgTestEnv {
 protected:
  std::string EntryPath() const { return root_ + "/data/applications/Vistrama.desktop"; }
  ShortcutsXdg shortcuts_;
};

TEST_F(ShortcutsXdgTest, WritesALinkEntryAndKeepsAnExistingOne) {
  // Desktop shortcuts are refused here; the start menu entry is the one that gets written.
  EXPECT_FALSE(shortcuts_.CreateDesktopShortcut(u"https://vistrama.com/", u"Title"));
  // The arguments are the URL, the file name without its extension, the visible title and whether
  // an existing entry may be replaced.
  ASSERT_TRUE(shortcuts_.CreateStartMenuShortcut(u"https://vistrama.com/launch/index.php",
                                                 u"Vistrama", u"Launch Vistrama", false));
  EXPECT_EQ(ReadAll(EntryPath()),
            DesktopLinkEntry("Launch Vistrama", "https://vistrama.com/launch/index.php"));

  // Without permission to replace, an existing entry makes the call return false, and the file
  // keeps its old title and URL.
  EXPECT_FALSE(shortcuts_.CreateStartMenuShortcut(u"https://other/", u"Vistrama", u"Other", false));
  EXPECT_EQ(ReadAll(EntryPath()),
            DesktopLinkEntry("Launch Vistrama", "https://vistrama.com/launch/index.php"));

  EXPECT_TRUE(shortcuts_.CreateStartMenuShortcut(u"https://other/", u"Vistrama", u"Other", true));
  EXPECT_EQ(ReadAll(EntryPath()), DesktopLinkEntry("Other", "https://other/"));
}

// Replacement is allowed in these calls, so an existing file cannot be the reason for a refusal.
// The rule is stricter than keeping out path separators: a leading dot, an inner space and a line
// break are refused as well.
TEST_F(ShortcutsXdgTest, RefusesNamesThatAreNotPlainFileNames) {
  for (const char16* name : {u"", u".hidden", u"../escape", u"a/b", u"..", u"a b", u"x\n"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    EXPECT_FALSE(shortcuts_.CreateStartMenuShortcut(u"https://h/", name, u"T", true));
  }
  // 0xD800 is a lone surrogate, which has no valid UTF-8 form, so the title cannot be written and
  // the call fails even though the name is fine.
  EXPECT_FALSE(
      shortcuts_.CreateStartMenuShortcut(u"https://h/", u"Vistrama", string16(1, 0xD800), true));
  // Seen from data/applications, "../escape" would have ended up as data/escape.desktop.
  EXPECT_NE(access((root_ + "/data/escape.desktop").c_str(), F_OK), 0);
}

TEST_F(ShortcutsXdgTest, ASymbolicLinkInTheWayIsNotFollowed) {
  ASSERT_TRUE(shortcuts_.CreateStartMenuShortcut(u"https://h/", u"Vistrama", u"T", false));
  const std::string target = root_ + "/target";
  // The real entry is removed so that a link can take its name. The link's target does not exist:
  // a check that follows links would take the name for free, and writing through it would create
  // the target.
  ASSERT_EQ(unlink(EntryPath().c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), EntryPath().c_str()), 0);
  EXPECT_FALSE(shortcuts_.CreateStartMenuShortcut(u"https://h/", u"Vistrama", u"T", false));
  EXPECT_NE(access(target.c_str(), F_OK), 0);
}

// The launcher over the desktop entry: made on a fresh installation, read
// back, and left alone when asked for again.
TEST_F(ShortcutsXdgTest, LauncherMakesTheEntryOnceAndLeavesItAlone) {
  testing_support::ScopedTempDir data("vistrama-launcher");
  ASSERT_TRUE(data.ok());
  Storage store;
  ASSERT_TRUE(store.Open(Utf8ToUtf16(data.path())));
  // The launcher gets no shortcut object passed in; it reaches this one through the installed
  // instance.
  Shortcuts::ScopedInstall install(&shortcuts_);
  SetTrustedHostsForTesting({u"vistrama.com"}, {});

  LauncherManager launcher(&store, nullptr);
  launcher.Start();
  const std::string written = ReadAll(EntryPath());
  EXPECT_NE(written.find("\nType=Link\n"), std::string::npos);
  EXPECT_NE(written.find("\nURL=https://vistrama.com/launch/index.php\n"), std::string::npos);

  // Asked for again: the existing entry stays as the user left it.
  std::ofstream(EntryPath(), std::ios::trunc) << "edited";
  // Setting the flag to "yes" is the request, and UpdateShortcuts acts on it. The flag goes back
  // to "no" even though the existing entry was kept, so the request is not repeated.
  ASSERT_TRUE(store.Set(u"Prefs", u"Misc", LauncherManager::kStartMenuShortcutKey, u"yes"));
  launcher.UpdateShortcuts();
  EXPECT_EQ(ReadAll(EntryPath()), "edited");
  string16 flag;
  EXPECT_TRUE(store.Get(u"Prefs", u"Misc", LauncherManager::kStartMenuShortcutKey, &flag));
  EXPECT_EQ(flag, u"no");
  // The host list is set through free functions and not owned by this test, so it is put back for
  // the tests that follow.
  ResetTrustedHostsForTesting();
}

// Start-up's platform step hands the probe's texture limit on.
class EnginePlatformLinuxTest : public testing_support::SystemInfoTest {};

TEST_F(EnginePlatformLinuxTest, InitializeSetsTheProbedMaximumTextureSize) {
  const size_t before = GetMaxTextureSize();
  // A limit of 16 is below the 2048 checked further down, so the test cannot pass on a value left
  // over from before PlatformInitialize.
  SetMaxTextureSize(16);
  EnginePlatformLinux platform;
  platform.PlatformInitialize();
  EXPECT_EQ(GetMaxTextureSize(), static_cast<size_t>(ProbeRendererInfo()));
  EXPECT_GE(GetMaxTextureSize(), 2048u);
  EXPECT_TRUE(SystemInfo::Instance()->HasCompleteRendererInfo());
  platform.PlatformShutdown();
  // The limit is global, so the value saved at the top is restored for later tests.
  SetMaxTextureSize(before);
}

}  // namespace
}  // namespace tesselo
