/*
 * Turns UTF-16 property values into floats and gathers the ones layout needs into a plain struct.
 * Text is converted to UTF-8 and handed to the style number reader; only the group access is tied
 * to the main thread.
 */
#include "core/layout/system_properties.h"

#include <string>

#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/layout/style_values.h"

namespace vistrama_layout {

bool ParseFloat16(const tesselo::string16& text, float* out) {
  // front() below needs at least one character.
  if (text.empty()) return false;
  std::string utf8;
  if (!tesselo::ConvertUtf16ToUtf8(text, &utf8)) return false;
  // Leading white space is no number here, though strtof would skip it.
  if (utf8.front() == ' ' || (utf8.front() >= '\t' && utf8.front() <= '\r')) return false;
  return ReadFloatValue(utf8, out);
}

bool GetFloatProperty(tesselo::PropertyGroup* group, const tesselo::string16& name, float* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!group) return false;
  tesselo::string16 value;
  if (!group->Get(name, &value)) return false;
  if (ParseFloat16(value, out)) return true;
  group->Remove(name, tesselo::PropertyGroup::kChangeInternal);
  // There is one retry only: a second unreadable value stays in the group.
  if (!group->Get(name, &value)) return false;
  return ParseFloat16(value, out);
}

LayoutSystemProperties ReadLayoutSystemProperties(tesselo::PropertyGroup* group) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LayoutSystemProperties properties;
  // The results can be ignored: a failed read leaves the member at its initial value.
  GetFloatProperty(group, u"sys.filter-menu.width", &properties.filterMenuSize.w);
  GetFloatProperty(group, u"sys.filter-menu.height", &properties.filterMenuSize.h);
  return properties;
}

}  // namespace vistrama_layout
