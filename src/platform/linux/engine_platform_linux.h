// The Linux platform steps of engine start-up and the launcher's shortcuts.
#ifndef VISTRAMA_PLATFORM_LINUX_ENGINE_PLATFORM_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_ENGINE_PLATFORM_LINUX_H_

#include <memory>
#include <string>

#include "core/foundation/shortcuts.h"
#include "core/render/engine_platform.h"
#include "platform/linux/launch_button_x11.h"

namespace tesselo {

// Start-up initializes libxml2, probes the renderer on a temporary headless
// context, starts the launch button's scroll watcher on the display and puts
// the application-hide watch in place; shut-down stops the watcher and
// removes the watch. No remote control device exists: listening is a flag.
// Main thread only.
class EnginePlatformLinux : public EnginePlatform {
 public:
  // `display_name` is the watcher's display; empty: $DISPLAY.
  explicit EnginePlatformLinux(std::string display_name = std::string());
  ~EnginePlatformLinux() override;

  // xmlInitParser, then ProbeRendererInfo, whose texture limit goes to
  // SetMaxTextureSize; the watcher (once) and the will-hide watch.
  void PlatformInitialize() override;
  void PlatformShutdown() override;
  void FillSystemArchInfo(ClientInfo_SystemArchInfo* info) override;
  void SetRemoteListening(bool listening) override;
  // Runs the will-hide handler while the watch is in place.
  void NotifyApplicationWillHide() override;

  bool IsRemoteListening() const { return remoteListening_; }
  bool IsWatchingWillHide() const { return watchingWillHide_; }
  // Null until PlatformInitialize, and after PlatformShutdown.
  ScrollWatcherX11* scroll_watcher() const { return watcher_.get(); }

 private:
  const std::string displayName_;
  std::unique_ptr<ScrollWatcherX11> watcher_;
  bool watcherStarted_ = false;
  bool remoteListening_ = false;
  bool watchingWillHide_ = false;
};

// The start-menu shortcut is a desktop entry of type Link in the
// applications folder of $XDG_DATA_HOME; there is no desktop shortcut (as on
// the Mac). Main thread only.
class ShortcutsXdg : public Shortcuts {
 public:
  // False, nothing made.
  bool CreateDesktopShortcut(const string16& url, const string16& title) override;
  // Writes "<name>.desktop" (owner-only folder made when missing). `name`
  // must be a plain file name of letters, digits, '.', '_' and '-' not
  // starting with '.'; the title becomes the entry's Name and the URL its
  // URL, escaped as desktop entries require. Without `overwrite` an existing
  // file (or link) is left alone and the answer is false.
  bool CreateStartMenuShortcut(const string16& url, const string16& name, const string16& title,
                               bool overwrite) override;
};

// The text of a desktop entry of type Link: `title` and `url` (UTF-8)
// escaped for a string value. Control characters other than tab, newline
// and carriage return are dropped.
std::string DesktopLinkEntry(const std::string& title, const std::string& url);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_ENGINE_PLATFORM_LINUX_H_
