// Script values between the browser's variants and the engine's: a browser
// variant read as an engine Variant (numbers, texts, booleans, arrays; other
// interfaces as objects), and an engine value handed to page script inside a
// browser variant that comes back as the very same engine value, so that
// stubs of engine objects are found again by identity. Main thread.
#ifndef VISTRAMA_HOST_GECKO_XPC_SCRIPT_VALUE_H_
#define VISTRAMA_HOST_GECKO_XPC_SCRIPT_VALUE_H_

#include "core/foundation/variant.h"
#include "host/xpc/xpc_variant.h"

namespace tesselo {

// The engine's value `value` in a browser variant, answering its scalar
// forms.
class IXpcEngineValue : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("fc953c19-f247-4499-af46-aea0da91024b");
  virtual VariantPtr GetEngineValue() = 0;
};

// `variant` as an engine value: the engine value it carries (itself, or as
// its interface), else a copy of its value (nested arrays included; an
// interface that is no engine value reads as an empty object). Empty for
// null.
VariantPtr VariantFromXpc(nsIVariant* variant);

// A result for page script: void for an empty value, else an interface
// variant holding the engine value (an array's elements readable as such,
// an in-memory function callable, nsIXpcScriptFunction).
XpcPtr<nsIVariant> XpcFromVariant(const VariantPtr& value);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_XPC_SCRIPT_VALUE_H_
