// The browser generation the loaded engine library is made for: its own
// text, not the build's shared constant, as one build makes libraries for two
// generations from the same engine libraries. The text names the generation
// in "sys.client-browser", the usage log's browser kind and the uninstall
// page's address.
#ifndef VISTRAMA_CORE_FOUNDATION_HOST_GENERATION_H_
#define VISTRAMA_CORE_FOUNDATION_HOST_GENERATION_H_

#include "core/foundation/string16.h"

namespace tesselo {

// The library's generation: kBuildClientBrowser ("ff5") unless the library
// set its own. Any thread once start-up has begun.
const char16* GetHostGeneration();

// Called by a library when it is loaded (from a static initializer, before
// start-up and before any other thread): generation is a text that lives for
// the process; null restores the default.
void SetHostGeneration(const char16* generation);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_HOST_GENERATION_H_
