#include "core/render/text_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/render/draw_helpers.h"
#include "core/render/image_size.h"
#include "core/render/text_drawing.h"

namespace tesselo {
namespace {

// Lays the runs out from the left edge on the first baseline; draws into
// target unless it is null. Returns the pen's furthest x.
float LayOutRuns(FtFont* font, const FtFont::TextList& list, float max_width, int flags,
                 const BitmapPtr& target) {
  const float right = std::min(max_width, static_cast<float>(GetMaxTextureSize()));
  const float line_height = font->GetLineHeight();
  TSPoint pen{0.0f, font->GetAscender()};
  float widest = 0.0f;
  int run_flags = flags & ~kTextWrap & ~kTextLocked;
  if (target == nullptr) run_flags |= kTextMeasureOnly;
  for (const FtFont::TextList::Run& run : list.runs) {
    if (!(pen.x < right)) break;
    if (run.text.empty()) continue;
    FtFont* run_font =
        FtFont::Get(font->font_id(), font->pixel_size(), run.style, font->GetEncoding());
    // The run may use only what is left of the line; its "..." is measured
    // against that too.
    const TSRect rest{{pen.x, 0.0f}, {right - pen.x, line_height}};
    const char16* begin = run.text.data();
    const float baseline = pen.y;
    // A run cut short leaves the pen at the start of a next line: the next
    // run starts where this one's text ended.
    const TSSize laid_out = DrawTextFromPen(run_font, begin, begin + run.text.size(), target, rest,
                                            &pen, &run.colour, run_flags);
    pen = RoundPoint(TSPoint{rest.origin.x + laid_out.w, baseline});
    widest = std::max(widest, std::min(pen.x, right));
  }
  return widest;
}

}  // namespace

TSSize MeasureTextList(FtFont* font, const FtFont::TextList& list, float max_width, int flags) {
  if (font == nullptr || !(max_width > 0.0f)) return TSSize{};
  const float width = LayOutRuns(font, list, max_width, flags, nullptr);
  if (!(width >= FLT_EPSILON)) return TSSize{};
  return TSSize{width, font->GetLineHeight()};
}

BitmapPtr RenderTextList(FtFont* font, const FtFont::TextList& list, float max_width, int flags) {
  const TSSize size = MeasureTextList(font, list, max_width, flags);
  if (!(size.w >= FLT_EPSILON && size.h >= FLT_EPSILON)) return nullptr;
  BitmapPtr bitmap =
      Bitmap::CreateBlank(TSSize{std::ceil(size.w), std::ceil(size.h)}, Bitmap::kBitmapKeepPixels);
  if (!bitmap) return nullptr;
  LayOutRuns(font, list, max_width, flags, bitmap);
  bitmap->BuildMipLevels(true);
  return bitmap;
}

}  // namespace tesselo
