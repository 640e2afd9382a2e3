/*
 * Turns a bit mask into installed Linux services. Each selected bit reaches a function-local
 * static that builds its object once, and the pointer then goes to the interface's Install; an
 * unselected service is not constructed here. The browser store and the launch button keep statics
 * of their own, since one comes from a factory and the other may end up null. XInitThreads has to
 * stay ahead of them all, because making the launch button already opens a display.
 */
#include "platform/linux/linux_platform.h"

#include "platform/linux/app_data_xdg.h"
#include "platform/linux/browser_storage_xdg.h"
#include "platform/linux/clipboard_x11.h"
#include "platform/linux/engine_platform_linux.h"
#include "platform/linux/file_revealer_xdg.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/launch_button_x11.h"
#include "platform/linux/reachability_linux.h"
#include "platform/linux/screen_linux.h"
#include "platform/linux/system_facts_linux.h"
#include "platform/linux/text_break_locator_icu.h"
#include "platform/linux/window_factory_linux.h"

#include <X11/Xlib.h>

namespace tesselo {
namespace {

// The process's one Implementation of Interface, made on first use and never
// freed, is installed.
template <class Interface, class Implementation>
void InstallOne() {
  // Each Interface and Implementation pair gets its own static, so a repeated call hands Install
  // the same object again.
  static Implementation* const implementation = new Implementation;
  Interface::Install(implementation);
}

// The button when a display opens; else none, and the fallback answers.
LaunchButtonX11* MakeLaunchButton() {
  auto* button = new LaunchButtonX11;
  if (button->IsValid()) return button;
  delete button;
  return nullptr;
}

}  // namespace

void InstallLinuxPlatform(unsigned services) {
  // Before the first connection: the scroll watcher uses Xlib on a thread of
  // its own.
  XInitThreads();
  // The bits are tested independently: kLinuxHttp | kLinuxScreens is 1 + 8 = 9 and enters just
  // those two branches.
  if (services & kLinuxHttp) InstallOne<HttpRequestFactory, HttpRequestCurlFactory>();
  if (services & kLinuxSystemFacts) InstallOne<SystemFacts, SystemFactsLinux>();
  if (services & kLinuxUserFolders) {
    InstallOne<AppData, AppDataXdg>();
    // release() gives up the owning pointer, so the store is not destroyed at exit.
    static BrowserStorageXdg* const storage = BrowserStorageXdg::CreateDefault().release();
    BrowserStorage::Install(storage);
  }
  if (services & kLinuxScreens) InstallOne<Screens, ScreensLinux>();
  if (services & kLinuxImageDecoder) InstallOne<ImageDecoder, ImageDecoderLinux>();
  if (services & kLinuxFontFiles) InstallOne<FontFiles, FontFilesFontconfig>();
  if (services & kLinuxTextBreaks) InstallOne<TextBreakLocator, TextBreakLocatorIcu>();
  if (services & kLinuxWindows) InstallOne<WindowFactory, WindowFactoryLinux>();
  if (services & kLinuxDesktop) InstallOne<FileRevealer, FileRevealerXdg>();
  if (services & kLinuxEngine) InstallOne<EnginePlatform, EnginePlatformLinux>();
  if (services & kLinuxClipboard) InstallOne<Clipboard, ClipboardX11>();
  if (services & kLinuxShortcuts) InstallOne<Shortcuts, ShortcutsXdg>();
  if (services & kLinuxReachability) InstallOne<Reachability, ReachabilityLinux>();
  if (services & kLinuxLaunchButton) {
    // A null result is kept too: if no display opened the first time, later calls do not try
    // again.
    static LaunchButtonX11* const button = MakeLaunchButton();
    if (button != nullptr) LaunchButton::Install(button);
  }
}

}  // namespace tesselo
