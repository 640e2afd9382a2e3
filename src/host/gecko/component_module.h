// The module record of the engine's browser component: the manager service
// and the context class, their contract ids, and the categories that make
// the browser create the manager when the profile is ready and offer the
// context to page script as a global constructor.
#ifndef VISTRAMA_HOST_GECKO_COMPONENT_MODULE_H_
#define VISTRAMA_HOST_GECKO_COMPONENT_MODULE_H_

#include "host/xpc/xpc_services.h"

namespace tesselo {

// Constant; the engine library exports its address as NSModule.
extern const XpcModule kTesseloModule;

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_COMPONENT_MODULE_H_
