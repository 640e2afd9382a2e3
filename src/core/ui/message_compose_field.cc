/*
 * Keeps the height of a two-part input area in step with its content. A text change or a grid
 * layout calls back into UpdateSizes, which measures both contents, sets the height targets and
 * asks for layout. Layout reads the current heights, places the two scroll areas, sizes the field
 * around them and asks the parent to lay out again. Update repeats the request while a height is
 * still moving, and Draw paints the hints, separator and drop border from the frames Layout left.
 */
#include "core/ui/message_compose_field.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/foundation/localized_strings.h"
#include "core/foundation/thread_check.h"
#include "core/render/draw_helpers.h"
#include "core/render/ft_font.h"
#include "core/render/quad.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"
#include "core/ui/part_drawing.h"

namespace tesselo {

namespace {

constexpr float kInitialAreaHeight = 30.0f;
constexpr float kFocusBorderInset = 10.0f;
constexpr TSColor kHintColor{1.0f, 1.0f, 1.0f, 0.25f};

// Null when there is no font, no text or less than one whole unit of width; Draw tests for that
// before painting a hint.
BitmapPtr RenderHint(const string16& text, float max_width) {
  FtFont* font = FtFont::Get(0, MessageComposeField::kFontSize, 0, kFtEncodingUnicode);
  const int width = static_cast<int>(max_width);
  if (font == nullptr || text.empty() || width <= 0) return nullptr;
  return RenderTextLineBitmap(font, text, width, &kHintColor, 0);
}

}  // namespace

MessageComposeField::MessageComposeField(ToolkitOwner* owner)
    : text_(kFontSize),
      grid_(true, owner),
      innerShadow_(std::string("field.innershadow")),
      focusBorder_(UIPart(std::string("focus.border")), kFocusBorderInset, kFocusBorderInset,
                   kFocusBorderInset, kFocusBorderInset) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  text_.InitEntryStyle(true, kFontSize);
  text_.SetWrapMode(TextLayer::kWrapWords);
  text_.SetFlags(TextLayer::kKeepCaretVisible, true);
  text_.set_listener(this);
  grid_.SetCellSize(kCellWidth, kCellHeight);
  grid_.set_listener(this);
  textAreaHeight_.SetTarget(kInitialAreaHeight, false, 0.0f);
  attachAreaHeight_.SetTarget(kInitialAreaHeight, false, 0.0f);
  textScroll_.SetContent(&text_);
  attachScroll_.SetContent(&grid_);
  AddChild(&textScroll_);
  AddChild(&attachScroll_);
  SetNeedsLayout();
}

MessageComposeField::~MessageComposeField() {
  // The members are destroyed after this body runs, so the listeners are cleared first and neither
  // member can call back into a half-destroyed field.
  text_.set_listener(nullptr);
  grid_.set_listener(nullptr);
}

void MessageComposeField::RequestRedraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

bool MessageComposeField::AddAttachment(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!CanAttach(item) || !grid_.AddItem(item)) return false;
  attachmentsAdded_ = true;
  return true;
}

void MessageComposeField::set_drop_highlight(bool on) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (dropHighlight_ == on) return;
  dropHighlight_ = on;
  RequestRedraw();
}

void MessageComposeField::UpdateSizes() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FtFont* font = text_.font();
  const float line = font != nullptr ? std::round(font->GetLineHeight()) : 0.0f;
  // Empty text still takes one line. Without a font both line and text_height are 0 and the text
  // area closes up.
  const float text_height = font != nullptr ? std::max(text_.GetContentSize().h, line) : 0.0f;
  const float grid_height = std::max(grid_.GetSize().h, kCellHeight);
  const TSRect text_bounds = text_.GetBounds();
  text_.SetBounds(TSRect{text_bounds.origin, {text_bounds.size.w, text_height}});
  const TSRect grid_bounds = grid_.GetBounds();
  grid_.SetBounds(TSRect{grid_bounds.origin, {grid_bounds.size.w, grid_height}});
  // The content keeps its full height and only the visible area is capped. With a line of 16,
  // seven lines make text_ 112 high but the area min(112, 80) = 80, and the rest scrolls.
  textAreaHeight_.SetTarget(std::min(text_height, kMaxTextLines * line), false, 0.0f);
  attachAreaHeight_.SetTarget(std::min(grid_height, kMaxAttachHeight), false, 0.0f);
  SetNeedsLayout();
}

void MessageComposeField::OnTextChanged(TextLayer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  UpdateSizes();
}

void MessageComposeField::OnGridLayout(ContentGridView* view) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  UpdateSizes();
}

void MessageComposeField::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Layout samples the animated heights, so without a new request here the areas would stay at the
  // values of the last layout.
  if (textAreaHeight_.IsRunning() || attachAreaHeight_.IsRunning()) SetNeedsLayout();
}

void MessageComposeField::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float width = GetBounds().size.w;
  const float t = textAreaHeight_.GetCurrent();
  const float a = attachAreaHeight_.GetCurrent();
  // Gaps of 5 lie above, between and below the areas: with t = 80 and a = 55 the text spans 5 to
  // 85, the grid 90 to 145, and the field is 150 high.
  textScroll_.SetFrame(TSRect{{10.0f, 5.0f}, {width - 10.0f, t}});
  attachScroll_.SetFrame(TSRect{{0.0f, 10.0f + t}, {width, a}});
  SetBounds(TSRect{GetBounds().origin, {width, t + 15.0f + a}});
  hintBitmap_ = RenderHint(Localize("hint.type-message"), width - 10.0f);
  attachHintBitmap_ = RenderHint(u" ", width - 10.0f);
  RequestRedraw();
  if (Layer* parent = GetParent()) parent->SetNeedsLayout();
  // Scrolled once the grid has placed the new cell and the sizes follow it.
  if (attachmentsAdded_ && !grid_.NeedsLayout()) {
    // The scroll area must settle its content first, or the end would be taken from the old
    // layout. While the grid still needs layout the flag stays set; the grid's OnGridLayout then
    // requests another Layout, which scrolls.
    attachScroll_.LayoutIfNeeded();
    attachScroll_.ScrollTo(true, std::numeric_limits<float>::max());
    attachmentsAdded_ = false;
  }
}

void MessageComposeField::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float width = GetBounds().size.w;
  const TSRect bounds = GetBounds();
  window->SetAlpha(1.0f);
  if (innerShadow_.bitmap) {
    DrawUIPartIn(window, TSRect{bounds.origin, {width, innerShadow_.size.h}}, innerShadow_);
  }
  if (text_.GetText().empty() && hintBitmap_) {
    DrawBitmapAt(window, textScroll_.GetFrame().origin, hintBitmap_.get());
  }
  const TSRect attach = attachScroll_.GetFrame();
  if (grid_.cells().empty() && attachHintBitmap_) {
    const TSSize size = attachHintBitmap_->size();
    TSPoint at = RoundPoint(TSPoint{attach.origin.x + (attach.size.w - size.w) / 2.0f,
                                    attach.origin.y + (attach.size.h - size.h) / 2.0f});
    at.y -= 5.0f;
    DrawBitmapAt(window, at, attachHintBitmap_.get());
  }
  // The alpha is window state that later drawing inherits, so it goes back to 1 before the drop
  // border, which would otherwise come out at 12 percent.
  window->SetAlpha(0.12f);
  window->FillQuad(Quad::FromRect(TSRect{{bounds.origin.x, attach.origin.y}, {width, 1.0f}}));
  window->SetAlpha(1.0f);
  if (dropHighlight_) {
    window->DrawNinePartImage(TSRect{{bounds.origin.x - 5.0f, bounds.origin.y - 5.0f},
                                     {bounds.size.w + 10.0f, bounds.size.h + 10.0f}},
                              focusBorder_);
  }
}

bool MessageComposeField::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  text_.SetFocused(true);
  return true;
}

}  // namespace tesselo
