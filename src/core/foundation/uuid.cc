#include "core/foundation/uuid.h"

#include <uuid/uuid.h>

namespace tesselo {

void GenerateUuid(unsigned char uuid[16]) {
  // Random rather than time-based: identifiers made here leave the machine,
  // and a time-based one would carry the network card's address.
  uuid_t generated;
  uuid_generate_random(generated);
  for (int i = 0; i < 16; ++i) uuid[i] = generated[i];
}

}  // namespace tesselo
