// A line of styled runs (FtFont::TextList) drawn into a bitmap as large as
// the line: each run in its own colour and style, the runs one after
// another, cut at a width with an optional "...".
#ifndef VISTRAMA_CORE_RENDER_TEXT_LIST_H_
#define VISTRAMA_CORE_RENDER_TEXT_LIST_H_

#include "core/render/bitmap.h"
#include "core/render/ft_font.h"

namespace tesselo {

// The size the runs take on one line of at most max_width pixels (and the
// largest texture): the pen's last position across, the font's line height
// down; (0, 0) for a null font or nothing laid out. Runs stop at their
// first line break; a run that does not fit is cut at a whole character,
// and with kTextEllipsis ends in "..." when at least four of its characters
// stay before the dots. Later runs get only the width that is left. Any
// thread, like the font.
TSSize MeasureTextList(FtFont* font, const FtFont::TextList& list, float max_width, int flags);

// The runs drawn into a new transparent bitmap of their measured size (kept
// pixels), by the rules of MeasureTextList; null when they measure to
// nothing.
BitmapPtr RenderTextList(FtFont* font, const FtFont::TextList& list, float max_width, int flags);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_TEXT_LIST_H_
