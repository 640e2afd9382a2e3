// Facts fixed when the engine is built.
#ifndef VISTRAMA_CORE_FOUNDATION_BUILD_INFO_H_
#define VISTRAMA_CORE_FOUNDATION_BUILD_INFO_H_

#include "core/foundation/string16.h"

namespace tesselo {

// The client version, major.minor.patch.revision ("1.12.3.55472"). Any thread.
string16 GetClientVersion();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_BUILD_INFO_H_
