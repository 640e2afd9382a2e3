/*
 * Puts an editable text layer inside a drawn frame and shows a hint while that layer is empty. The
 * constructor picks a masked or a plain layer, gives it the entry style, renders the hint and
 * attaches the layer as a child that the box owns. Layout insets the layer in the box's bounds,
 * and Draw takes the hint's place from the layer's frame, so the hint follows the last layout.
 * Focus is read from the window's state at each draw instead of being kept here.
 */
#include "core/ui/text_entry_box.h"

#include <cfloat>
#include <string>

#include "core/foundation/thread_check.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"
#include "core/ui/text_layer.h"

namespace tesselo {

namespace {

constexpr float kBackgroundCap = 2.0f;
constexpr float kFocusBorderInset = 10.0f;
constexpr float kFocusBorderOutset = 5.0f;
constexpr int kTextFontSize = 14;
constexpr float kEntryFontSize = 13.0f;
constexpr TSColor kHintColor{0.45f, 0.45f, 0.45f, 1.0f};

}  // namespace

TextEntryBox::TextEntryBox(bool password, const string16& hint)
    : background_(UIPart(std::string("login.textfield.bg")), false, kBackgroundCap),
      focusBorder_(UIPart(std::string("focus.border")), kFocusBorderInset, kFocusBorderInset,
                   kFocusBorderInset, kFocusBorderInset) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (password) {
    textLayer_ = std::make_unique<PasswordTextLayer>(PasswordTextLayer::kEntryMask,
                                                     PasswordTextLayer::kEntryFontSize);
  } else {
    textLayer_ = std::make_unique<TextLayer>(kTextFontSize);
  }
  textLayer_->InitEntryStyle(true, kEntryFontSize);
  RenderHint(hint);
  AddChild(textLayer_.get());
}

TextEntryBox::~TextEntryBox() = default;

void TextEntryBox::RenderHint(const string16& hint) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (hint.empty()) return;
  // Set before the font is looked up, so hint() returns the text even when no bitmap could be
  // made.
  hint_ = hint;
  const float width = GetBounds().size.w;
  const int max_width = width != 0.0f ? static_cast<int>(width) : kDefaultHintWidth;
  FtFont* font = FtFont::Get(0, kHintFontSize, 0, kFtEncodingUnicode);
  if (font == nullptr) return;
  hintBitmap_ = RenderTextLineBitmap(font, hint, max_width, &kHintColor, 0);
}

TSSize TextEntryBox::GetSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return TSSize{0.0f, background_.minHeight};
}

void TextEntryBox::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  // Without a size the layer keeps its former frame. Otherwise it loses the inset on both sides: a
  // width of 200 gives 188.
  if (bounds.size.w < FLT_EPSILON || bounds.size.h < FLT_EPSILON) return;
  textLayer_->SetFrame(TSRect{{bounds.origin.x + kTextInset, bounds.origin.y + kTextInset},
                              {bounds.size.w - 2 * kTextInset, bounds.size.h - 2 * kTextInset}});
}

void TextEntryBox::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  if (GetWindow() != nullptr && GetWindow()->GetState().focus == textLayer_.get()) {
    window->SetAlpha(1.0f);
    window->DrawNinePartImage(
        TSRect{{bounds.origin.x - kFocusBorderOutset, bounds.origin.y - kFocusBorderOutset},
               {bounds.size.w + 2 * kFocusBorderOutset, bounds.size.h + 2 * kFocusBorderOutset}},
        focusBorder_);
  }
  window->SetAlpha(1.0f);
  window->DrawThreePartImage(bounds, background_);
  // No bitmap, from an empty hint or a missing font, means nothing is drawn here.
  if (hintBitmap_ && textLayer_->GetText().empty()) {
    window->DrawBitmap(textLayer_->GetFrame().origin, hintBitmap_.get());
  }
}

}  // namespace tesselo
