// libvistrama.so's module entry: the module record the browser reads after
// loading.
#include "host/gecko/component_module.h"

extern "C" const XpcModule* const NSModule;
const XpcModule* const NSModule = &tesselo::kTesseloModule;
