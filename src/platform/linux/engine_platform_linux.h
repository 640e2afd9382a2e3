// The Linux platform steps of engine start-up and the launcher's shortcuts.
#ifndef VISTRAMA_PLATFORM_LINUX_ENGINE_PLATFORM_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_ENGINE_PLATFORM_LINUX_H_

#include <string>

#include "core/foundation/shortcuts.h"
#include "core/render/engine_platform.h"

namespace tesselo {

// Start-up initializes libxml2 and probes the renderer on a temporary
// headless context; there is no application-hide observer or remote to set
// up, so shut-down and the update hook do nothing. Main thread only.
class EnginePlatformLinux : public EnginePlatform {
 public:
  // xmlInitParser, then ProbeRendererInfo, whose texture limit goes to
  // SetMaxTextureSize.
  void PlatformInitialize() override;
  void FillSystemArchInfo(ClientInfo_SystemArchInfo* info) override;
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
