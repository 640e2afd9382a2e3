#include "core/render/text_drawing.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "core/render/ft_font.h"
#include "core/render/image_size.h"
#include "core/render/text_words.h"

// Line layout. Each line takes the longest run that fits from the pen
// (FindTextBreak), then either shortens it for "..." (the last line that
// fits, with kTextEllipsis) or moves a word that did not fit to the next line
// (kTextWrap). Invariants:
// - every line either consumes text or, in wrap mode, counts as an empty
//   line; a line that starts at the rectangle's left edge and consumes
//   nothing means no later line can, so the remaining empty lines are counted
//   at once and layout stops (also when lines have no height and the pen
//   would never reach the bottom);
// - the pen moves down by the line height rounded to whole pixels, so lines
//   sit on whole pixels; the reported height adds the unrounded height.

namespace tesselo {

namespace {

constexpr float kOpaqueWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

bool IsLineBreak(char16 unit) { return unit == u'\r' || unit == u'\n'; }

}  // namespace

TextDrawRequest::TextDrawRequest(FtFont* font_in, const string16& text_in,
                                 const BitmapPtr& target_in, const TSRect& rect_in,
                                 const TSColor* colour_in, int flags_in)
    : font(font_in),
      text(text_in),
      target(target_in),
      rect(rect_in),
      flags(flags_in & ~kTextLocked) {
  if (colour_in) {
    colour.reserve(4);
    colour.assign({colour_in->r, colour_in->g, colour_in->b, colour_in->a});
  }
}

const string16& EllipsisText() {
  static const string16 text(u"...");
  return text;
}

const char16* FindTextBreak(FtFont* font, const char16* const* begin, const char16* const* end,
                            bool stop_at_line_break, float max_width) {
  const char16* const first = *begin;
  const char16* const last = *end;
  if (first >= last) return first;
  float width = 0.0f;
  for (const char16* p = first; p < last; ++p) {
    // The character handled last made the width exceed: it is the first that
    // did not fit.
    if (width > max_width) return p == first ? first : p - 1;
    if (stop_at_line_break && IsLineBreak(*p)) {
      if (*p == u'\r' && p + 1 < last && p[1] == u'\n') return p + 2;
      return p + 1;
    }
    // A character without a glyph advances nothing.
    width += font->GetAdvance(*p, p + 1 < last ? p[1] : 0);
  }
  return width <= max_width ? last : last - 1;
}

TSSize DrawTextFromPen(FtFont* font, const char16* begin, const char16* end,
                       const BitmapPtr& target, const TSRect& rect, TSPoint* pen,
                       const TSColor* colour, int flags) {
  TSSize result;
  if (font == nullptr || begin >= end || font->GetEncoding() == 0) return result;
  const bool measure = (flags & kTextMeasureOnly) != 0;
  if ((flags & kTextLocked) && !measure) {
    const TextDrawRequest request(font, string16(begin, end), target, rect, colour, flags);
    FtFont::DrawTextLocked(request);
    return result;
  }
  TSPoint own_pen{rect.origin.x, rect.origin.y + font->GetAscender()};
  if (pen == nullptr) pen = &own_pen;

  const bool wrap = (flags & kTextWrap) != 0;
  const float ascender = font->GetAscender();
  const float line_height = font->GetLineHeight();
  const float line_step = std::round(line_height);
  const float right = rect.origin.x + rect.size.w;
  const float bottom = rect.origin.y + rect.size.h;
  float rgba[4];
  const float* draw_colour = nullptr;
  if (colour) {
    rgba[0] = colour->r;
    rgba[1] = colour->g;
    rgba[2] = colour->b;
    rgba[3] = colour->a;
    draw_colour = rgba;
  } else {
    draw_colour = kOpaqueWhite;
  }
  Bitmap* const bitmap = measure ? nullptr : target.get();

  const char16* cur = begin;
  bool truncated = false;
  float ellipsis_width = 0.0f;
  while (cur != end && pen->y - ascender < bottom && !truncated) {
    const float line_left = pen->x;
    const char16* brk = FindTextBreak(font, &cur, &end, true, right - pen->x);
    if (brk > cur && brk < end) {
      const bool last_line = !wrap || pen->y + line_height - ascender >= bottom;
      if ((flags & kTextEllipsis) && last_line) {
        const string16& dots = EllipsisText();
        ellipsis_width = font->GetTextAdvance(dots.data(), dots.data() + dots.size());
        if (ellipsis_width < rect.size.w) {
          const char16* cut = FindTextBreak(font, &cur, &brk, false, rect.size.w - ellipsis_width);
          if (cut < brk && cut - cur >= 4) {
            brk = cut;
            truncated = true;
          }
        }
      } else if (wrap && !IsWordSpace(brk[-1])) {
        // The word that did not fit moves to the next line; a word longer
        // than the line stays cut.
        const char16* word = FindWordStartBackward(brk, cur);
        if (word != cur) brk = word;
      }
    }

    if (brk > cur) {
      const char16* draw_end = brk;
      if (draw_end > cur && draw_end[-1] == u'\n') --draw_end;
      if (draw_end > cur && draw_end[-1] == u'\r') --draw_end;
      for (const char16* p = cur; p < draw_end; ++p) {
        if (pen->x >= right) break;
        const char16 next = p + 1 < draw_end ? p[1] : 0;
        if (measure) {
          pen->x += font->GetAdvance(*p, next);
        } else {
          font->RenderChar(*p, next, bitmap, rect, pen, draw_colour);
        }
      }
      if (measure) {
        if (truncated) pen->x += ellipsis_width;
        pen->x = std::min(pen->x, right);
      } else if (truncated && pen->x < right) {
        for (int i = 0; i < 3; ++i) font->RenderChar(u'.', 0, bitmap, rect, pen, draw_colour);
      }
    }

    const bool progressed = brk > cur;
    const bool hard_break = wrap && progressed && IsLineBreak(brk[-1]);
    cur = brk;
    result.w = std::max(result.w, pen->x - rect.origin.x);
    result.h += line_height;
    if (!hard_break && (cur == end || pen->y - ascender >= bottom || truncated)) break;
    pen->x = rect.origin.x;
    pen->y += line_step;
    if (!wrap) break;
    if (!progressed && line_left == rect.origin.x) {
      // Every later line would start here with the same width and make no
      // progress either: count the line positions left in the rectangle
      // without walking them (none when lines have no height).
      if (line_step > 0.0f) {
        const double left = std::ceil((static_cast<double>(bottom) - (pen->y - ascender)) /
                                      static_cast<double>(line_step));
        if (left > 0.0) {
          result.h = static_cast<float>(
              std::min<double>(result.h + left * line_height, static_cast<double>(FLT_MAX)));
          pen->y = static_cast<float>(
              std::min<double>(pen->y + left * line_step, static_cast<double>(FLT_MAX)));
        }
      }
      break;
    }
  }
  if (measure) result.h = std::min(result.h, std::max(rect.size.h, 0.0f));
  return result;
}

TSSize DrawTextInRect(FtFont* font, const char16* begin, const char16* end, const BitmapPtr& target,
                      const TSRect& rect, const TSColor* colour, int flags) {
  if (font == nullptr) return TSSize{};
  TSPoint pen{rect.origin.x, rect.origin.y + font->GetAscender()};
  return DrawTextFromPen(font, begin, end, target, rect, &pen, colour, flags);
}

TSSize MeasureTextInRect(FtFont* font, const char16* begin, const char16* end, const TSRect& rect,
                         int flags) {
  return DrawTextInRect(font, begin, end, nullptr, rect, nullptr, flags | kTextMeasureOnly);
}

BitmapPtr RenderTextBitmap(FtFont* font, const char16* begin, const char16* end, const TSRect& rect,
                           const TSColor* colour, int flags) {
  // Texts come from servers and pages: no bitmap larger than a texture.
  const float limit = static_cast<float>(GetMaxTextureSize());
  TSRect box = rect;
  box.size.w = std::min(box.size.w, limit);
  box.size.h = std::min(box.size.h, limit);
  const TSSize size = MeasureTextInRect(font, begin, end, box, flags);
  if (!(size.w >= FLT_EPSILON && size.h >= FLT_EPSILON)) return nullptr;
  BitmapPtr bitmap = Bitmap::CreateBlank(
      size, (flags & kTextMipmaps) ? Bitmap::kBitmapMipmaps | Bitmap::kBitmapKeepPixels
                                   : Bitmap::kBitmapKeepPixels);
  if (!bitmap) return nullptr;
  DrawTextInRect(font, begin, end, bitmap, box, colour, flags);
  bitmap->BuildMipLevels(true);
  return bitmap;
}

BitmapPtr RenderTextLineBitmap(FtFont* font, const char16* begin, const char16* end, int max_width,
                               const TSColor* colour, int flags) {
  if (font == nullptr) return nullptr;
  const TSRect rect{TSPoint{}, TSSize{static_cast<float>(max_width), font->GetLineHeight()}};
  return RenderTextBitmap(font, begin, end, rect, colour, flags & ~kTextWrap);
}

BitmapPtr RenderTextLineBitmap(FtFont* font, const string16& text, int max_width,
                               const TSColor* colour, int flags) {
  return RenderTextLineBitmap(font, text.data(), text.data() + text.size(), max_width, colour,
                              flags);
}

BitmapPtr RenderTextLineBitmap(FtFont* font, const string16& text, const TSColor* colour,
                               int flags) {
  return RenderTextLineBitmap(font, text, INT_MAX, colour, flags);
}

}  // namespace tesselo
