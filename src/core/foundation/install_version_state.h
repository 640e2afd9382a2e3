// The client versions of this run and of the previous one.
#ifndef VISTRAMA_CORE_FOUNDATION_INSTALL_VERSION_STATE_H_
#define VISTRAMA_CORE_FOUNDATION_INSTALL_VERSION_STATE_H_

#include "core/foundation/string16.h"

namespace tesselo {

struct InstallVersionState {
  // The version stored by the previous run; empty when none.
  string16 previousVersion;
  // This build's version text.
  string16 currentVersion;
  // 0 same version, 1 new installation (nothing stored), 2 update.
  int state = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_INSTALL_VERSION_STATE_H_
