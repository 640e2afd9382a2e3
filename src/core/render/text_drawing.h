// Laying out, drawing and measuring runs of UTF-16 text with a widget font
// inside a rectangle of a bitmap: lines break at CR, LF and CR LF, wrap at
// word boundaries, and a cut last line may end in "...". Helpers render one
// line, or a wrapped block, into a new bitmap exactly as large as the text.
//
// Geometry is in pixels of the target bitmap (level 0), origin top-left, y
// downwards; a pen sits on the baseline. Positions are pointers into the
// caller's UTF-16 units, `end` one past the last; no copy of the text is made
// except for a TextDrawRequest.
//
// Any thread: the functions keep no state and take no lock of their own,
// except that kTextLocked drawing runs under the process-wide font lock
// (FtFont::DrawTextLocked). A target drawn from several threads needs that
// flag.
#ifndef VISTRAMA_CORE_RENDER_TEXT_DRAWING_H_
#define VISTRAMA_CORE_RENDER_TEXT_DRAWING_H_

#include <cstdint>
#include <vector>

#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/geometry.h"

namespace tesselo {

class FtFont;

// Text flags; other bits are carried along and do nothing here.
enum TextFlags : int {
  // Break into as many lines as the rectangle holds, at word boundaries;
  // without it only the first line is laid out.
  kTextWrap = 1,
  // Move the pen without drawing; the height returned is clipped to the
  // rectangle's.
  kTextMeasureOnly = 2,
  // Cut the last line that fits and end it with "...".
  kTextEllipsis = 4,
  // Draw through a TextDrawRequest under the process-wide font lock; ignored
  // together with kTextMeasureOnly.
  kTextLocked = 8,
  // RenderTextBitmap makes a mip-mapped bitmap.
  kTextMipmaps = 16,
};

// One drawing to be done under the process-wide font lock, now or later
// (FtFont::DrawTextLocked). It holds a copy of the text and a reference to
// its target.
struct TextDrawRequest {
  // The colour's four components are stored when one is given (null: the
  // renderer's default); kTextLocked is cleared from the flags.
  TextDrawRequest(FtFont* font, const string16& text, const BitmapPtr& target, const TSRect& rect,
                  const TSColor* colour, int flags);

  FtFont* font = nullptr;  // Not owned.
  string16 text;
  BitmapPtr target;
  TSRect rect;
  std::vector<float> colour;  // Red, green, blue, alpha; empty for none.
  int32_t flags = 0;
};

// "...", made once on first use by any thread, destroyed at exit.
const string16& EllipsisText();

// Where the line starting at *begin ends: after the longest run of whole
// characters whose advances fit in max_width, or just after the first CR,
// LF or CR LF when stop_at_line_break; *begin when not even the first
// character fits. Neither position is changed.
const char16* FindTextBreak(FtFont* font, const char16* const* begin, const char16* const* end,
                            bool stop_at_line_break, float max_width);

// Lays out, draws (or with kTextMeasureOnly measures) [begin, end) from *pen,
// the baseline of the first line, moving it as the text goes. Characters are
// clipped to `rect`; a null target draws nothing, a null colour draws opaque
// white (for tinting when shown). Returns the laid-out size: the widest line
// from rect's left edge and the sum of the line heights. With kTextLocked
// (and not kTextMeasureOnly) the text is drawn from the rectangle's origin
// under the font lock and (0, 0) is returned.
TSSize DrawTextFromPen(FtFont* font, const char16* begin, const char16* end,
                       const BitmapPtr& target, const TSRect& rect, TSPoint* pen,
                       const TSColor* colour, int flags);

// DrawTextFromPen with the pen at the rectangle's left edge, one ascender
// below its top.
TSSize DrawTextInRect(FtFont* font, const char16* begin, const char16* end, const BitmapPtr& target,
                      const TSRect& rect, const TSColor* colour, int flags);

// The size DrawTextInRect would lay out, drawing nothing; never larger than
// the rectangle when the text starts at its edge.
TSSize MeasureTextInRect(FtFont* font, const char16* begin, const char16* end, const TSRect& rect,
                         int flags);

// The text drawn into a new transparent bitmap of its measured size (kept
// pixels; mip levels with kTextMipmaps), or null when it measures to
// nothing. The rectangle is first limited on each side to the largest
// texture (GetMaxTextureSize), cutting at whole characters.
BitmapPtr RenderTextBitmap(FtFont* font, const char16* begin, const char16* end, const TSRect& rect,
                           const TSColor* colour, int flags);

// One line (kTextWrap is cleared) in a bitmap as wide as the text, at most
// max_width and the largest texture, and one line high; null for an empty
// text.
BitmapPtr RenderTextLineBitmap(FtFont* font, const char16* begin, const char16* end, int max_width,
                               const TSColor* colour, int flags);
BitmapPtr RenderTextLineBitmap(FtFont* font, const string16& text, int max_width,
                               const TSColor* colour, int flags);
// Without a width limit of the caller's: only the largest texture limits it.
BitmapPtr RenderTextLineBitmap(FtFont* font, const string16& text, const TSColor* colour,
                               int flags);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_TEXT_DRAWING_H_
