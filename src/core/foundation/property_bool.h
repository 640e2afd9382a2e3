// A yes-or-no value kept in a property group as "1" or "0".
#ifndef VISTRAMA_CORE_FOUNDATION_PROPERTY_BOOL_H_
#define VISTRAMA_CORE_FOUNDATION_PROPERTY_BOOL_H_

#include "core/foundation/string16.h"

namespace tesselo {

class PropertyGroup;

// Reads `name` holding "1" or "0" into *out. Any other value is removed from
// the group (kChangeInternal), so that the next read finds it absent; that
// read, an absent value and a null group fail and leave *out unchanged.
// Main thread, like the group.
bool GetPropertyBool(PropertyGroup* group, const string16& name, bool* out);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_PROPERTY_BOOL_H_
