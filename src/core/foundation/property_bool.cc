/*
 * Turns a text property into a bool with a single read; unlike Preferences::GetBool, it does not
 * read again after removing text it cannot use.
 */
#include "core/foundation/property_bool.h"

#include "core/foundation/property_group.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

bool GetPropertyBool(PropertyGroup* group, const string16& name, bool* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 value;
  if (group == nullptr || !group->Get(name, &value)) return false;
  if (value == u"1" || value == u"0") {
    *out = value == u"1";
    return true;
  }
  group->Remove(name, PropertyGroup::kChangeInternal);
  return false;
}

}  // namespace tesselo
