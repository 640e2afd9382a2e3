/*
 * Draws two kinds of clickable text from a label rendered once into a bitmap: a button with a
 * stretched background, and a bare link. Setting the text renders the bitmap and sizes the layer
 * to it, and Draw then only places and colours it. The link handles the mouse itself: pressed_
 * follows the pointer between press and release, and a release clicks only if it is still set.
 */
#include "core/ui/text_buttons.h"

#include <cmath>
#include <string>

#include "core/foundation/thread_check.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"
#include "core/render/window_event.h"

namespace tesselo {

namespace {

constexpr TSColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// One line of `text` in the default font, or null.
BitmapPtr RenderLine(const string16& text, int font_size, const TSColor& colour) {
  FtFont* font = FtFont::Get(0, font_size, 0, kFtEncodingUnicode);
  if (font == nullptr || text.empty()) return nullptr;
  return RenderTextLineBitmap(font, text, &colour, 0);
}

}  // namespace

// ---- TextButton ----

TextButton::TextButton()
    : upImage_(UIPart(std::string("button.up")), false, kCap),
      downImage_(UIPart(std::string("button.down")), false, kCap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetBackgroundImages(upImage_, downImage_);
}

TextButton::~TextButton() = default;

// Does not resize the button: RenderLabel takes the size from the up image, so set the images
// before the text when their minimum sizes differ.
void TextButton::SetBackgroundImages(const ThreePartImage& up, const ThreePartImage& down) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  upImage_ = up;
  downImage_ = down;
  // Equal (empty) parts would keep a press from fading: the images differ.
  set_parts_equal(false);
  JumpFade();
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void TextButton::SetText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  label_ = text;
  RenderLabel();
}

// The width is the up image's minimum plus the label's: 20 and 45 give 65. If no bitmap can be
// rendered, the minimum alone remains. The bounds origin goes back to 0.
void TextButton::RenderLabel() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (label_.empty()) return;
  labelBitmap_ = RenderLine(label_, fontSize_, labelColor_);
  const float label_width = labelBitmap_ ? labelBitmap_->size().w : 0.0f;
  SetBounds(TSRect{{0.0f, 0.0f}, {upImage_.minWidth + label_width, upImage_.minHeight}});
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void TextButton::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  if (!enabled()) {
    window->SetAlpha(kDisabledAlpha);
    window->DrawThreePartImage(bounds, upImage_);
  } else if (!pressed()) {
    window->SetAlpha(1.0f);
    window->DrawThreePartImage(bounds, upImage_);
  } else {
    const float fade = GetFadeLevel();
    // A fade level of 0.25 draws the down image at 0.75. A level of 1 or more draws it at full
    // alpha instead of 0, so a held button does not vanish.
    window->SetAlpha(fade < 1.0f ? 1.0f - fade : 1.0f);
    window->DrawThreePartImage(bounds, downImage_);
    // Asks for the next frame only while fading, so a button that is simply held down causes no
    // constant redrawing.
    if (IsFading()) window->SetNeedsRedraw();
  }
  if (!labelBitmap_) return;
  window->SetColor(enabled() ? labelColor_ : disabledLabelColor_);
  const TSSize size = labelBitmap_->size();
  // Rounded so that the label sits on whole units: a label 15 high in a button 22 high lands at 4,
  // not 3.5. The pressed shift of 1 is added afterwards and keeps it whole.
  TSPoint at{std::round(bounds.origin.x + (bounds.size.w - size.w) * 0.5f),
             std::round(bounds.origin.y + (bounds.size.h - size.h) * 0.5f)};
  if (pressed()) {
    at.x += 1.0f;
    at.y += 1.0f;
  }
  window->DrawBitmap(at, labelBitmap_.get());
}

// ---- TextLinkButton ----

TextLinkButton::TextLinkButton() = default;

TextLinkButton::~TextLinkButton() = default;

void TextLinkButton::RequestRedraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

// Rendered in white so that Draw alone decides the colour; a colour change or a press then needs a
// redraw but no new bitmap. When rendering fails the old bounds stay, while GetSize reports zero.
void TextLinkButton::RenderLabel() {
  labelBitmap_ = RenderLine(label_, fontSize_, kWhite);
  if (labelBitmap_) SetBounds(TSRect{{0.0f, 0.0f}, labelBitmap_->size()});
  RequestRedraw();
}

void TextLinkButton::SetText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The same text is skipped only if its bitmap exists, so setting it again retries a rendering
  // that failed before.
  if (text == label_ && labelBitmap_) return;
  label_ = text;
  if (label_.empty()) return;
  RenderLabel();
}

void TextLinkButton::SetFontSize(int size) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (size == fontSize_) return;
  fontSize_ = size;
  // With an empty label nothing is rendered below, so this reset is what drops a bitmap of the old
  // size.
  labelBitmap_.reset();
  if (!label_.empty()) RenderLabel();
  RequestRedraw();
}

void TextLinkButton::SetColor(const TSColor& color) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  color_ = color;
  RequestRedraw();
}

void TextLinkButton::SetHighlightColor(const TSColor& color) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  highlightColor_ = color;
  RequestRedraw();
}

TSSize TextLinkButton::GetSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return labelBitmap_ ? labelBitmap_->size() : TSSize{};
}

void TextLinkButton::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  window->SetColor(pressed_ ? highlightColor_ : color_);
  window->DrawBitmap(TSPoint{0.0f, 0.0f}, labelBitmap_.get());
}

void TextLinkButton::SetPressedState(bool pressed) {
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  RequestRedraw();
}

bool TextLinkButton::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetPressedState(true);
  return true;
}

// Moving off the link releases it and moving back presses it again, so a release elsewhere does
// not click.
void TextLinkButton::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Window* window = GetWindow();
  SetPressedState(window != nullptr && window->GetState().hit == this);
}

void TextLinkButton::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!pressed_) return;
  if (onClick_) {
    // A copy: the click may replace the function or delete the link.
    const std::function<void()> on_click = onClick_;
    // All member access is finished before the call, and the return follows it directly, because
    // the link may no longer exist once on_click returns.
    pressed_ = false;
    RequestRedraw();
    on_click();
    return;
  }
  pressed_ = false;
  RequestRedraw();
}

void TextLinkButton::OnMouseEnter() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Window* window = GetWindow()) window->SetCursor(2);
}

void TextLinkButton::OnMouseLeave() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Window* window = GetWindow()) window->SetCursor(0);
}

}  // namespace tesselo
