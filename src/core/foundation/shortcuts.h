// Shortcuts to the product's launch page, made by the launcher: a platform
// service.
#ifndef VISTRAMA_CORE_FOUNDATION_SHORTCUTS_H_
#define VISTRAMA_CORE_FOUNDATION_SHORTCUTS_H_

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// The platform's is installed before start-up (InstalledService). Main
// thread only.
class Shortcuts : public InstalledService<Shortcuts> {
 public:
  // Used while none is installed: makes no shortcut. Never freed.
  static Shortcuts* Fallback();

  virtual ~Shortcuts() = default;

  // Start-up's and shut-down's hooks. Base: nothing.
  virtual void InitializeShortcuts() {}
  virtual void ShutdownShortcuts() {}
  // A shortcut to `url` on the desktop. Base: false, nothing made.
  virtual bool CreateDesktopShortcut(const string16& url, const string16& title) { return false; }
  // A shortcut to `url` named after `name` among the user's applications,
  // showing `title`; with `overwrite` false an existing one is left alone
  // (false). Base: false, nothing made.
  virtual bool CreateStartMenuShortcut(const string16& url, const string16& name,
                                       const string16& title, bool overwrite) {
    return false;
  }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_SHORTCUTS_H_
