/*
 * Wipes memory through explicit_bzero; a null pointer or zero length does nothing.
 */
#include "core/foundation/secure_string.h"

#include <string.h>

namespace tesselo {

void SecureWipe(void* data, size_t length) {
  if (data != nullptr && length > 0) explicit_bzero(data, length);
}

}  // namespace tesselo
