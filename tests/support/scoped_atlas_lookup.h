// Installs an atlas lookup of a test's own and puts back the one it replaced
// (none, or the process atlas a ScopedProcessAtlas loaded), so that a test
// neither leaves its made-up parts to the tests after it in the same program
// nor takes away an atlas the rest of its own scope draws with. Main thread.
#ifndef VISTRAMA_TESTS_SUPPORT_SCOPED_ATLAS_LOOKUP_H_
#define VISTRAMA_TESTS_SUPPORT_SCOPED_ATLAS_LOOKUP_H_

#include "core/render/ui_part.h"

namespace tesselo::testing_support {

class ScopedAtlasLookup {
 public:
  explicit ScopedAtlasLookup(UIPartAtlasLookup lookup) : replaced_(GetUIPartAtlasLookup()) {
    SetUIPartAtlasLookup(lookup);
  }
  ~ScopedAtlasLookup() { SetUIPartAtlasLookup(replaced_); }
  ScopedAtlasLookup(const ScopedAtlasLookup&) = delete;
  ScopedAtlasLookup& operator=(const ScopedAtlasLookup&) = delete;

 private:
  const UIPartAtlasLookup replaced_;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_SUPPORT_SCOPED_ATLAS_LOOKUP_H_
