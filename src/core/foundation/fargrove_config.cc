#include "core/foundation/fargrove_config.h"

namespace tesselo {

FargroveConfig* FargroveConfig::Instance() {
  static FargroveConfig* const config = new FargroveConfig;
  return config;
}

string16 FargroveConfig::GetCookie() const { return string16(); }

}  // namespace tesselo
