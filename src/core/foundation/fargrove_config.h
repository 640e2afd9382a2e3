// The holder of the service configuration in force, as the foundation sees
// it. Until the service client provides the configuration there is none: no
// cookie.
#ifndef VISTRAMA_CORE_FOUNDATION_FARGROVE_CONFIG_H_
#define VISTRAMA_CORE_FOUNDATION_FARGROVE_CONFIG_H_

#include "core/foundation/string16.h"

namespace tesselo {

class FargroveConfig {
 public:
  // The process-wide holder, made on first use; never null. Any thread.
  static FargroveConfig* Instance();

  // The cookie of the current client configuration; empty when it has none.
  string16 GetCookie() const;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_FARGROVE_CONFIG_H_
