/*
 * Builds a column of clickable rows and keeps its size, its single selection and the lifetime of
 * its rows in step. AddItem makes a row and sizes the list from the rendered label pictures;
 * Layout later stacks the rows by the same heights. A press reaches the row, which has the list
 * move the selection and then runs its own callback. Clear detaches the rows at once but deletes
 * them in a posted task, because that callback may empty the list while a row is still handling
 * the press.
 */
#include "core/ui/drop_down_layer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"

namespace tesselo {

namespace {

// Room beside the widest label of a list without a fixed width.
constexpr float kLabelRoom = 22.0f;
// Rows are this much taller than their label.
constexpr float kRowPadding = 8.0f;
constexpr float kIconLeft = 10.0f;
constexpr float kIconGap = 8.0f;
// The label of a row without an icon.
constexpr TSPoint kBareLabel{10.0f, 4.0f};
// How far the background reaches beyond the list.
constexpr float kBackgroundSide = 7.0f;
constexpr float kBackgroundEnd = 11.0f;

// Allocated once and never deleted, so the reference that GetSelectedIcon returns without a
// selection stays valid even during program exit.
const UIPart& EmptyPart() {
  static const UIPart* const empty = new UIPart();
  return *empty;
}

}  // namespace

DropDownLayer::Item::Item(DropDownLayer* owner, size_t index)
    : owner_(owner),
      index_(index),
      icon_(UIPart()),
      labelImage_(UIPart()),
      highlight_(UIPart(std::string("un.search.sel"))) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  highlight_.SetHidden(true);
  AddChild(&highlight_);
  AddChild(&icon_);
  AddChild(&labelImage_);
}

DropDownLayer::Item::~Item() = default;

void DropDownLayer::Item::Redraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void DropDownLayer::Item::SetIcon(const UIPart& icon) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!icon.bitmap) return;
  icon_.SetImage(icon);
  // OnBitmapLoaded later sends the same bitmap through here again, so that the icon is laid out
  // with its final size.
  if (icon.bitmap->state() == Bitmap::kStateLoading) ObserveBitmap(icon.bitmap);
  SetNeedsLayout();
  Redraw();
}

void DropDownLayer::Item::SetLabel(const string16& label) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  label_ = label;
  // An empty text is still stored in label_, but the old picture stays, and the row's height keeps
  // following that picture.
  if (!label.empty()) {
    FtFont* font =
        FtFont::Get(0, static_cast<int>(fontSize_), 0, static_cast<uint32_t>(kFtEncodingUnicode));
    labelImage_.SetImage(UIPart::FromBitmap(RenderTextLineBitmap(font, label, &labelColour_, 0)));
  }
  SetNeedsLayout();
  Redraw();
}

// Runs a local copy of the callback, so the callable survives even if the row that holds onSelect_
// is deleted during the call. The selection moves first, so the callback can already read the new
// choice from GetSelectedValue. Pressing the selected row again changes no selection but still
// runs the callback.
void DropDownLayer::Item::Activate() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (owner_ == nullptr) return;
  // The on-select function may empty the list or delete it: nothing of the
  // row or the list is touched once it runs.
  std::function<void()> on_select = onSelect_;
  owner_->SetSelectedIndex(index_);
  if (on_select) on_select();
}

void DropDownLayer::Item::SetSelected(bool selected) {
  selected_ = selected;
  highlight_.SetHidden(!selected);
  // The bar may be at kHoverAlpha, because a row is usually under the mouse when a press selects
  // it.
  highlight_.SetOpacity(1.0f);
  Redraw();
}

void DropDownLayer::Item::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  const float y = bounds.origin.y;
  const float h = bounds.size.h;
  const TSSize label = labelImage_.GetBounds().size;
  const TSSize icon = icon_.image().size;
  if (icon.w >= FLT_EPSILON && icon.h >= FLT_EPSILON) {
    // The scale comes from the part's own size, not from the current frame, so repeated layouts do
    // not shrink the icon further. A 40 by 20 icon gets s = 0.5 and a 20 by 10 frame, and its
    // label starts at 10 + 20 + 8 = 38; a 16 by 16 icon would give 1.25 and is held at 1.
    const float s = std::min(kIconFit / std::max(icon.w, icon.h), 1.0f);
    const TSRect frame{{kIconLeft, std::round((y + h - icon.h * s) / 2.0f)},
                       {icon.w * s, icon.h * s}};
    icon_.SetFrame(frame);
    labelImage_.SetPosition(
        TSPoint{frame.origin.x + frame.size.w + kIconGap, std::round((y + h - label.h) / 2.0f)});
  } else {
    labelImage_.SetPosition(kBareLabel);
  }
  highlight_.SetBounds(bounds);
}

bool DropDownLayer::Item::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Activate();
  return true;
}

void DropDownLayer::Item::OnMouseEnter() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  highlight_.SetHidden(false);
  highlight_.SetOpacity(selected_ ? 1.0f : kHoverAlpha);
  Redraw();
}

void DropDownLayer::Item::OnMouseLeave() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  highlight_.SetOpacity(1.0f);
  highlight_.SetHidden(!selected_);
  Redraw();
}

void DropDownLayer::Item::OnBitmapLoaded(Bitmap* bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A row taken out by Clear lives on until the posted deletion and may still hear of a late
  // bitmap.
  if (owner_ == nullptr) return;
  // Uses the bitmap the row shows now, not the argument, so a late arrival cannot displace an icon
  // set in the meantime.
  SetIcon(UIPart::FromBitmap(icon_.image().bitmap));
  if (Listener* listener = owner_->listener()) listener->OnItemIconLoaded(index_);
}

DropDownLayer::DropDownLayer()
    : background_(UIPart(std::string("sidebar.bg")), 17.0f, 15.0f, 17.0f, 16.0f) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  set_movable(false);
}

DropDownLayer::~DropDownLayer() {
  // Rows leave the tree before the panel's own members go.
  items_.clear();
  retired_.clear();
}

void DropDownLayer::SetListener(Listener* listener) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  listener_ = listener;
}

void DropDownLayer::SetFixedWidth(float width) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Only stores the width; the bounds follow when GetSize is next used, for example by AddItem,
  // SetItem or Layout.
  fixedWidth_ = width;
}

void DropDownLayer::RequestLayout() {
  SetBounds(TSRect{{0.0f, 0.0f}, GetSize()});
  SetNeedsLayout();
}

void DropDownLayer::AddItem(const UIPart& icon, const string16& value, const string16& label,
                            const TSColor& label_colour, const string16& tooltip,
                            std::function<void()> on_select, float font_size) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Rows are only appended or all removed together, so the index given here stays equal to the
  // row's position in items_.
  auto item = std::make_unique<Item>(this, items_.size());
  item->value_ = value;
  item->SetIcon(icon);
  // Colour and font size must be set before SetLabel, which renders the picture with them straight
  // away.
  item->labelColour_ = label_colour;
  item->fontSize_ = font_size;
  item->SetLabel(label);
  item->onSelect_ = std::move(on_select);
  item->SetTooltip(tooltip);
  AddChild(item.get());
  items_.push_back(std::move(item));
  SetBounds(TSRect{{0.0f, 0.0f}, GetSize()});
}

void DropDownLayer::SetItem(size_t index, const UIPart& icon, const string16& label) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (index >= items_.size()) return;
  items_[index]->SetIcon(icon);
  items_[index]->SetLabel(label);
  RequestLayout();
}

void DropDownLayer::Clear() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Rows still waiting in retired_ mean that a deletion is already posted; a second Clear before
  // it runs just adds its rows to that batch.
  const bool posted = !retired_.empty();
  for (auto& item : items_) {
    item->RemoveFromParent();
    // Without an owner, Activate and OnBitmapLoaded return early, so a retired row can no longer
    // reach the list.
    item->owner_ = nullptr;
    retired_.push_back(std::move(item));
  }
  items_.clear();
  if (!posted && !retired_.empty()) {
    PostToMain(weakFactory_.GetWeakPtr(), [](DropDownLayer& self) { self.retired_.clear(); });
  }
  selectedIndex_ = kNoSelection;
  SetBounds(TSRect{});
}

void DropDownLayer::SetSelectedIndex(size_t index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // kNoSelection is the largest size_t, so it is refused here as well: a selection can be moved
  // but only Clear removes it.
  if (index >= items_.size() || index == selectedIndex_) return;
  if (selectedIndex_ < items_.size()) items_[selectedIndex_]->SetSelected(false);
  selectedIndex_ = index;
  items_[index]->SetSelected(true);
}

const UIPart& DropDownLayer::GetSelectedIcon() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (selectedIndex_ >= items_.size()) return EmptyPart();
  return items_[selectedIndex_]->icon_.image();
}

string16 DropDownLayer::GetSelectedLabel() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return selectedIndex_ < items_.size() ? items_[selectedIndex_]->label_ : string16();
}

string16 DropDownLayer::GetSelectedValue() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return selectedIndex_ < items_.size() ? items_[selectedIndex_]->value_ : string16();
}

// With no fixed width and two labels of 60 by 16 and 80 by 16, the result is 80 + 22 = 102 wide
// and 1 + 24 + 24 = 49 high.
TSSize DropDownLayer::GetSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float width = fixedWidth_;
  if (width < FLT_EPSILON) {
    float widest = 0.0f;
    for (const auto& item : items_) {
      widest = std::max(widest, item->labelImage_.GetBounds().size.w);
    }
    width = widest + kLabelRoom;
  }
  float height = 1.0f;
  for (const auto& item : items_) height += item->labelImage_.GetBounds().size.h + kRowPadding;
  return TSSize{width, height};
}

void DropDownLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelLayer::Layout();
  const TSSize size = GetSize();
  float y = 0.0f;
  for (const auto& item : items_) {
    const float h = item->labelImage_.GetBounds().size.h + kRowPadding;
    // Rows are inset by one unit on each side: in a list 102 wide, two rows with labels 16 high
    // lie at y 0 and 24, each 100 by 24. The height must match the one summed in GetSize, or the
    // rows would not fill the bounds.
    item->SetFrame(TSRect{{1.0f, y}, {size.w - 2.0f, h}});
    y += h;
  }
  SetBounds(TSRect{{0.0f, 0.0f}, size});
  RequestRedraw();
}

void DropDownLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSSize size = GetBounds().size;
  window->DrawNinePartImage(
      TSRect{{-kBackgroundSide, -kBackgroundEnd},
             {size.w + 2.0f * kBackgroundSide, size.h + 2.0f * kBackgroundEnd}},
      background_);
}

}  // namespace tesselo
