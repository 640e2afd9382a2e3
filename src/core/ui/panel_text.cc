/*
 * Renders interface text into image parts, wrapped or as a single line, and picks the link colours
 * that go with it; nothing is kept between calls, so a changed text has to be rendered again.
 */
#include "core/ui/panel_text.h"

#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "core/ui/text_buttons.h"

namespace tesselo {

namespace {

// The wrapped height is bounded only by the largest texture.
constexpr float kUnlimitedHeight = 1.0e6f;

constexpr TSColor kLinkColor{0.42f, 0.81f, 1.0f, 1.0f};

}  // namespace

void SetAccountLinkColors(TextLinkButton* link) {
  link->SetColor(kLinkColor);
  link->SetHighlightColor(kPanelTextColor);
}

UIPart RenderWrappedTextPart(const string16& text, int pixel_size, float width,
                             const TSColor& color) {
  FtFont* font = FtFont::Get(0, pixel_size, 0, kFtEncodingUnicode);
  // Tested before rendering, so the renderer never gets a null font or an empty range.
  if (font == nullptr || text.empty()) return UIPart();
  const BitmapPtr bitmap =
      RenderTextBitmap(font, text.data(), text.data() + text.size(),
                       TSRect{{0, 0}, {width, kUnlimitedHeight}}, &color, kTextWrap);
  return bitmap ? UIPart::FromBitmap(bitmap) : UIPart();
}

UIPart RenderLineTextPart(const string16& text, int pixel_size, int max_width, const TSColor& color,
                          int flags) {
  FtFont* font = FtFont::Get(0, pixel_size, 0, kFtEncodingUnicode);
  if (font == nullptr || text.empty()) return UIPart();
  // A max_width of 0 or less picks the overload without a limit instead of asking for a line of no
  // width.
  const BitmapPtr bitmap = max_width > 0
                               ? RenderTextLineBitmap(font, text, max_width, &color, flags)
                               : RenderTextLineBitmap(font, text, &color, flags);
  return bitmap ? UIPart::FromBitmap(bitmap) : UIPart();
}

}  // namespace tesselo
