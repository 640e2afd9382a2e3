/*
 * Checks that InstallLinuxPlatform puts in place the Linux services its bit mask asks for, and no
 * others. A test first makes a RestoreServices, which empties the services and later puts the old
 * ones back, then installs and looks at what the Get() calls return. The table test reads the
 * result as an Installed, flags taken from the dynamic type of each service. Two further tests
 * cover a second install and the launch button without a display.
 */
#include "platform/linux/linux_platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/linux/app_data_xdg.h"
#include "platform/linux/browser_storage_xdg.h"
#include "platform/linux/clipboard_x11.h"
#include "platform/linux/engine_platform_linux.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/reachability_linux.h"
#include "platform/linux/screen_linux.h"
#include "platform/linux/system_facts_linux.h"
#include "platform/linux/text_break_locator_icu.h"
#include "xdg_test_env.h"

namespace tesselo {
namespace {

// Each service is back to what it was when the scope ends.
struct RestoreServices {
  HttpRequestFactory::ScopedInstall http{nullptr};
  SystemFacts::ScopedInstall facts{nullptr};
  AppData::ScopedInstall appData{nullptr};
  BrowserStorage::ScopedInstall storage{nullptr};
  Screens::ScopedInstall screens{nullptr};
  ImageDecoder::ScopedInstall decoder{nullptr};
  FontFiles::ScopedInstall fontFiles{nullptr};
  TextBreakLocator::ScopedInstall textBreaks{nullptr};
  EnginePlatform::ScopedInstall engine{nullptr};
  Shortcuts::ScopedInstall shortcuts{nullptr};
  Clipboard::ScopedInstall clipboard{nullptr};
  Reachability::ScopedInstall reachability{nullptr};
  // Has no flag in Installed, so the table test doesn't see it; NoLaunchButtonWithoutADisplay
  // compares it with the fallback instead.
  LaunchButton::ScopedInstall launchButton{nullptr};
};

// What is installed now, service by service: true for the Linux one.
struct Installed {
  bool http = false;
  bool facts = false;
  // One flag for two services, AppData and BrowserStorage: it is true when both are the Linux
  // ones, so half an install reads as false.
  bool userFolders = false;
  bool screens = false;
  bool decoder = false;
  bool fontFiles = false;
  bool textBreaks = false;
  bool engine = false;
  bool clipboard = false;
  bool shortcuts = false;
  bool reachability = false;

  static Installed Now() {
    // The values are positional and must follow the order of the fields above. A dynamic_cast of a
    // null pointer gives null, so a service with nothing installed and one of another type both
    // read as false.
    return {dynamic_cast<HttpRequestCurlFactory*>(HttpRequestFactory::Get()) != nullptr,
            dynamic_cast<SystemFactsLinux*>(SystemFacts::Get()) != nullptr,
            dynamic_cast<AppDataXdg*>(AppData::Get()) != nullptr &&
                dynamic_cast<BrowserStorageXdg*>(BrowserStorage::Get()) != nullptr,
            dynamic_cast<ScreensLinux*>(Screens::Get()) != nullptr,
            dynamic_cast<ImageDecoderLinux*>(ImageDecoder::Get()) != nullptr,
            dynamic_cast<FontFilesFontconfig*>(FontFiles::Get()) != nullptr,
            dynamic_cast<TextBreakLocatorIcu*>(TextBreakLocator::Get()) != nullptr,
            dynamic_cast<EnginePlatformLinux*>(EnginePlatform::Get()) != nullptr,
            dynamic_cast<ClipboardX11*>(Clipboard::Get()) != nullptr,
            dynamic_cast<ShortcutsXdg*>(Shortcuts::Get()) != nullptr,
            dynamic_cast<ReachabilityLinux*>(Reachability::Get()) != nullptr};
  }
  bool operator==(const Installed&) const = default;
};

class LinuxPlatformTest : public XdgTestEnv {};

TEST_F(LinuxPlatformTest, InstallsExactlyTheServicesAsked) {
  const struct Case {
    const char* name;
    unsigned services;
    // Fields a case doesn't name stay false, so {.http = true} also demands that the other ten are
    // not the Linux ones.
    Installed expected;
  } cases[] = {
      {"none", 0, {}},
      {"http", kLinuxHttp, {.http = true}},
      {"facts", kLinuxSystemFacts, {.facts = true}},
      {"user folders", kLinuxUserFolders, {.userFolders = true}},
      {"screens", kLinuxScreens, {.screens = true}},
      {"decoder", kLinuxImageDecoder, {.decoder = true}},
      {"fonts", kLinuxFontFiles, {.fontFiles = true}},
      {"text breaks", kLinuxTextBreaks, {.textBreaks = true}},
      {"engine", kLinuxEngine, {.engine = true}},
      {"clipboard", kLinuxClipboard, {.clipboard = true}},
      {"shortcuts", kLinuxShortcuts, {.shortcuts = true}},
      {"reachability", kLinuxReachability, {.reachability = true}},
      {"all but the shortcuts (the viewer)",
       kAllLinuxServices & ~kLinuxShortcuts,
       {true, true, true, true, true, true, true, true, true, false, true}},
      {"device services",
       kLinuxScreens | kLinuxImageDecoder | kLinuxFontFiles,
       {.screens = true, .decoder = true, .fontFiles = true}},
      {"all",
       kAllLinuxServices,
       {true, true, true, true, true, true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made before the install, so it saves the services from before it; its end at the close of
    // each round lets the next case start from nothing.
    RestoreServices restore;
    InstallLinuxPlatform(c.services);
    EXPECT_TRUE(Installed::Now() == c.expected);
  }
  // Nothing stays installed past the scopes.
  EXPECT_TRUE(Installed::Now() == Installed{});
  // Installed reads false for a foreign factory too, so this asks for a real null.
  EXPECT_EQ(HttpRequestFactory::Get(), nullptr);
}

TEST_F(LinuxPlatformTest, InstallingAgainKeepsTheSameObjects) {
  RestoreServices restore;
  InstallLinuxPlatform();
  SystemFacts* facts = SystemFacts::Get();
  BrowserStorage* storage = BrowserStorage::Get();
  // Must not replace what the first call set: pointers taken in between have to stay the current
  // ones.
  InstallLinuxPlatform();
  EXPECT_EQ(SystemFacts::Get(), facts);
  EXPECT_EQ(BrowserStorage::Get(), storage);
  EXPECT_EQ(GetOsVersionString(), OsVersionFromUname());
}

// The button needs a display: without one the fallback (never shown) stays.
TEST_F(LinuxPlatformTest, NoLaunchButtonWithoutADisplay) {
  const char* display = getenv("DISPLAY");
  // Copied before unsetenv, which may leave the pointer from getenv invalid. After that, display
  // is only tested for null, to tell an unset variable from an empty one.
  const std::string previous = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  {
    RestoreServices restore;
    InstallLinuxPlatform(kLinuxLaunchButton);
    EXPECT_EQ(LaunchButton::Get(), LaunchButton::Fallback());
  }
  if (display != nullptr) setenv("DISPLAY", previous.c_str(), 1);
}

}  // namespace
}  // namespace tesselo
