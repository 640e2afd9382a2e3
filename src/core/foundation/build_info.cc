#include "core/foundation/build_info.h"

#include "core/foundation/build_settings.h"
#include "core/foundation/utf.h"

namespace tesselo {

string16 GetClientVersion() { return Utf8ToUtf16(VISTRAMA_CLIENT_VERSION); }

}  // namespace tesselo
