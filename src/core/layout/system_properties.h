// The system properties ("sys.") that layouts read, and the number readers
// for property values.
//
// Threads: the system property group is main-thread only. A measure pass
// runs on a worker, so it never reads the group: the values it needs are
// copied into a LayoutSystemProperties on the main thread when the
// measurement is set up, and the measurement carries that copy.
#ifndef VISTRAMA_CORE_LAYOUT_SYSTEM_PROPERTIES_H_
#define VISTRAMA_CORE_LAYOUT_SYSTEM_PROPERTIES_H_

#include "core/foundation/property_group.h"
#include "core/foundation/string16.h"
#include "core/render/geometry.h"

namespace vistrama_layout {

// The whole text as a finite decimal number (no white space around it);
// false, out untouched, otherwise and for the empty text. Any thread.
bool ParseFloat16(const tesselo::string16& text, float* out);

// Reads name from group as a number. A value that is not a number is removed
// from the group (change mode 2) and the property read once more, so that a
// group that corrects removals still answers. False when there is no number;
// out is written only on success. Main thread only (the group's thread).
bool GetFloatProperty(tesselo::PropertyGroup* group, const tesselo::string16& name, float* out);

// What a measure pass reads of the system properties.
struct LayoutSystemProperties {
  // "sys.filter-menu.width" and "sys.filter-menu.height"; 0 when missing or
  // not a number.
  tesselo::TSSize filterMenuSize;
};

// The current values of group (null: all defaults); unparsable ones are
// removed from it as GetFloatProperty does. Main thread only.
LayoutSystemProperties ReadLayoutSystemProperties(tesselo::PropertyGroup* group);

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_SYSTEM_PROPERTIES_H_
