// The process atlas (UIParts) for a test that draws with the atlas the build
// drew: loaded from the resource folder the test has set, its lookup
// installed for the scope. On exit the lookup it replaced goes back (none,
// or a test's own), so that the tests after it in the same program find the
// atlas as they would alone. Main thread.
#ifndef VISTRAMA_TESTS_SUPPORT_PROCESS_ATLAS_H_
#define VISTRAMA_TESTS_SUPPORT_PROCESS_ATLAS_H_

#include "core/render/ui_part.h"
#include "core/ui/uiparts/uiparts.h"

namespace tesselo::testing_support {

class ScopedProcessAtlas {
 public:
  ScopedProcessAtlas() = default;
  ~ScopedProcessAtlas() {
    if (installed_) SetUIPartAtlasLookup(replaced_);
  }
  ScopedProcessAtlas(const ScopedProcessAtlas&) = delete;
  ScopedProcessAtlas& operator=(const ScopedProcessAtlas&) = delete;

  // Loads the atlas, which installs its lookup; false when the list could
  // not be read.
  bool Load() {
    if (!installed_) {
      replaced_ = GetUIPartAtlasLookup();
      installed_ = true;
    }
    return UIParts::Instance()->Load();
  }

 private:
  bool installed_ = false;
  UIPartAtlasLookup replaced_ = nullptr;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_SUPPORT_PROCESS_ATLAS_H_
