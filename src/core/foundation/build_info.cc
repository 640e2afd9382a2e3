/*
 * Hands out the build's constant version text as a string16.
 */
#include "core/foundation/build_info.h"

#include "core/foundation/build_version.h"

namespace tesselo {

string16 GetClientVersion() { return kBuildVersionText; }

}  // namespace tesselo
