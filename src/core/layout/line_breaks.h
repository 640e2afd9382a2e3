// Cutting a flow's text into unbreakable segments at line-break opportunities.
#ifndef VISTRAMA_CORE_LAYOUT_LINE_BREAKS_H_
#define VISTRAMA_CORE_LAYOUT_LINE_BREAKS_H_

#include <string>
#include <vector>

#include "core/layout/text_run.h"

namespace vistrama_layout {

// Appends text's segments in order, walking a UTF-16 copy from break to break
// with the installed TextBreakLocator. Each piece between two breaks gives its
// word (isSpace false) and its trailing white space (isSpace true; ASCII white
// space, as the C locale classes it); white space right after a white-space
// segment adds none, but its bytes still count. Offsets are UTF-8 byte
// offsets into text, which the segments point at. False when no locator is
// installed, none can be made or a search fails; the segments appended so far
// stay. Any thread.
bool SplitAtLineBreaks(const std::string& text, std::vector<TextSegment>* out);

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_LINE_BREAKS_H_
