/*
 * Builds and lays out the body of one sidebar channel. Fill turns the groups of a list into rows
 * of owned buttons and the selected group's items into categories inside the scroller. Layout
 * stacks the rows downward, puts the scroller under the row numbered categoryRow_ and scales the
 * stacked height by the shown fraction to get the bounds. Draw clips the children to those bounds,
 * so a half-open section shows its upper part at full size. A chosen category goes back to the
 * layout manager.
 */
#include "core/ui/screen/sidebar_menu_section.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/foundation/thread_check.h"
#include "core/render/window.h"
#include "core/ui/button.h"
#include "core/ui/screen/sidebar_menu.h"
#include "core/ui/screen/ui_controller_host.h"

namespace tesselo {
namespace {

// Where rows start and the category list sits, from the section's left
// edge and top.
constexpr float kTop = 5.0f;
constexpr float kRowLeft = 33.0f;
constexpr float kListLeft = 23.0f;
constexpr float kRightMargin = 8.0f;
// A stretched last button ends this far (plus its row's lead) before the
// section's right edge.
constexpr float kStretchEnd = 41.0f;
constexpr TSColor kCountColor{0.6f, 0.6f, 0.6f, 1.0f};

// The button of a description, dressed by the layout manager's builder.
Button* MakeButton(const SidebarButtonSpec& spec) {
  // The caller must take over the raw pointer: AddButton puts it in a unique_ptr, MakeIconButton
  // in a shared_ptr.
  auto* button = new Button;
  if (spec.configure) spec.configure(button);
  return button;
}

}  // namespace

SidebarMenuSection::ButtonVec::ButtonVec(SidebarMenuSection* owner, const TSPoint& lead,
                                         bool stretch_last)
    : owner_(owner), lead_(lead), stretchLast_(stretch_last) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

SidebarMenuSection::ButtonVec::~ButtonVec() = default;

void SidebarMenuSection::ButtonVec::AddButton(Button* button, const TSPoint& offset) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (button == nullptr) return;
  // buttons_ and offsets_ grow together, because Layout and GetContentWidth use one index for
  // both.
  buttons_.emplace_back(button);
  offsets_.push_back(offset);
  AddChild(button);
  SetNeedsLayout();
}

float SidebarMenuSection::ButtonVec::GetContentWidth() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float width = 0.0f;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    width += offsets_[i].x;
    // A stretched last button adds its offset but not its width, since that width is derived from
    // the section's own. Buttons 50 and 60 wide at offsets 0 and 4 give 114, or 54 when the last
    // is stretched.
    if (!(stretchLast_ && i + 1 == buttons_.size())) width += buttons_[i]->GetBounds().size.w;
  }
  return width;
}

float SidebarMenuSection::ButtonVec::GetContentHeight() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float height = 0.0f;
  for (const std::unique_ptr<Button>& button : buttons_) {
    height = std::max(height, button->GetBounds().size.h);
  }
  return height;
}

void SidebarMenuSection::ButtonVec::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float x = 0.0f;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    Button* button = buttons_[i].get();
    // An offset counts from the right edge of the button before. Widths 50 and 60 with offsets 0
    // and 4 put the buttons at 0 and 54 and leave x at 114.
    button->SetFrame(TSRect{{x + offsets_[i].x, offsets_[i].y}, button->GetBounds().size});
    x = button->GetFrame().origin.x + button->GetBounds().size.w;
  }
  if (stretchLast_ && !buttons_.empty()) {
    Button* last = buttons_.back().get();
    const float left = last->GetFrame().origin.x;
    // The 41 pixels are kRowLeft (33) plus kRightMargin (8), so the button ends 8 pixels before
    // the section's right edge. With a section 300 wide, a lead of 10 and left at 54, the width is
    // 300 - 41 - 10 - 54 = 195; a narrower section can bring it down to 0 but not below.
    const float width = owner_->GetBounds().size.w - kStretchEnd - lead_.x - left;
    last->SetBounds(TSRect{{0, 0}, {std::max(width, 0.0f), last->GetBounds().size.h}});
    last->set_stretch(true);
  }
  SetBounds(TSRect{{0, 0}, {x, GetContentHeight()}});
}

SidebarMenuSection::SidebarMenuSection(LayoutManager* layout_manager, SidebarMenu* menu)
    : layoutManager_(layout_manager), menu_(menu), categories_(menu) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  categories_.set_listener(this);
  scroller_.SetContent(&categories_);
  AddChild(&scroller_);
}

SidebarMenuSection::~SidebarMenuSection() {
  // The rows go before the layers they are children of.
  rows_.clear();
}

void SidebarMenuSection::Fill(const tesselo::Layout& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (layoutManager_ != nullptr) Fill(layoutManager_->DescribeSidebarList(layout));
}

void SidebarMenuSection::Fill(const SidebarListSpec& list) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (list.IsEmpty()) return;
  rows_.clear();
  // Rows are made in list order, so an index into list.subheaders is also an index into rows_;
  // categoryRow_ relies on that.
  for (const SidebarSubheaderSpec& group : list.subheaders) {
    ButtonVec* row = AddButtonRow(group.offset, group.stretchLast);
    if (group.hasOwnButtons) {
      for (const SidebarButtonSpec& button : group.ownButtons) {
        row->AddButton(MakeButton(button), button.offset);
      }
    } else {
      row->AddButton(MakeButton(group.self), group.offset);
    }
  }
  categories_.Clear();
  // An index past the end means that no group is selected. The rows stay, and the emptied list is
  // hidden so that GetSize and Layout give it no room.
  if (list.selectedSubheader >= list.subheaders.size()) {
    categoryRow_ = kNoRow;
    categories_.SetHidden(true);
    SetNeedsLayout();
    return;
  }
  categoryRow_ = list.selectedSubheader;
  const SidebarSubheaderSpec& selected = list.subheaders[categoryRow_];
  for (size_t j = 0; j < selected.items.size(); ++j) {
    const SidebarItemSpec& item = selected.items[j];
    FtFont::TextList text;
    text.Add(item.text, item.textColor, 0);
    // A negative count adds no suffix, while 0 is shown as " (0)". The suffix is plain ASCII, so
    // widening it character by character gives valid UTF-16.
    if (item.count >= 0) {
      const std::string count = " (" + std::to_string(item.count) + ")";
      text.Add(string16(count.begin(), count.end()), kCountColor, 0);
    }
    categories_.AddRow(static_cast<int>(j), item.link, text, MakeIconButton(item.leftIcon),
                       MakeIconButton(item.rightIcon), item.pinRight, item.indent, item.gapBefore,
                       item.gapAfter);
  }
  categories_.Show();
  categories_.SetSelectedIndex(selected.selectedItem);
  categories_.LayoutIfNeeded();
  scroller_.ScrollTo(false, 0.0f);
  SetNeedsLayout();
}

void SidebarMenuSection::Clear() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  rows_.clear();
  categoryRow_ = kNoRow;
  categories_.Clear();
  // Hiding matters as well as emptying, because GetSize and Layout go by IsHidden; Fill shows the
  // list again.
  categories_.SetHidden(true);
  SetNeedsLayout();
}

bool SidebarMenuSection::IsEmpty() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return rows_.empty() && categories_.rows().empty();
}

SidebarMenuSection::ButtonVec* SidebarMenuSection::AddButtonRow(const TSPoint& lead,
                                                                bool stretch_last) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The section owns the row. The returned pointer holds until rows_ is cleared by Fill, Clear or
  // the destructor; adding more rows moves the unique_ptrs, not the rows.
  rows_.push_back(std::make_unique<ButtonVec>(this, lead, stretch_last));
  AddChild(rows_.back().get());
  return rows_.back().get();
}

std::shared_ptr<Button> SidebarMenuSection::MakeIconButton(
    const std::vector<SidebarButtonSpec>& group) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (group.empty()) return nullptr;
  return std::shared_ptr<Button>(MakeButton(group.front()));
}

TSSize SidebarMenuSection::GetMenuSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The list's bounds are read below, so pending changes to its rows must be laid out first.
  categories_.LayoutIfNeeded();
  float used = kTop;
  for (const std::unique_ptr<ButtonVec>& row : rows_) {
    used += row->lead().y + row->GetContentHeight();
  }
  const TSSize list = categories_.GetBounds().size;
  // With a maximum height of 400 and one row of lead 6 and height 24, used is 5 + 6 + 24 = 35: a
  // list 500 tall shows 365, one 200 tall keeps its 200. Rows that use up the maximum leave the
  // list 0.
  return TSSize{list.w, std::min(list.h, std::max(maxHeight_ - used, 0.0f))};
}

// Gives the size of the fully open section; the shown fraction is applied in Layout.
TSSize SidebarMenuSection::GetSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsEmpty()) return TSSize{};
  float width = 0.0f;
  float height = kTop;
  for (const std::unique_ptr<ButtonVec>& row : rows_) {
    width = std::max(width, row->lead().x + kRowLeft + row->GetContentWidth());
    height += row->lead().y + row->GetContentHeight();
  }
  if (!categories_.IsHidden()) {
    const TSSize menu = GetMenuSize();
    width = std::max(width, kListLeft + menu.w);
    height += menu.h;
  }
  return TSSize{width + kRightMargin, height};
}

void SidebarMenuSection::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsEmpty()) {
    SetBounds(TSRect{});
    return;
  }
  const bool list_shown = !categories_.IsHidden();
  // This can be measured before the rows are laid out, because it depends on the heights of their
  // buttons and not on the rows' bounds.
  const TSSize menu = list_shown ? GetMenuSize() : TSSize{};
  float y = kTop;
  if (rows_.empty()) {
    if (list_shown) {
      scroller_.SetFrame(TSRect{{kListLeft, kTop}, menu});
      y += menu.h;
    }
  } else {
    for (size_t i = 0; i < rows_.size(); ++i) {
      ButtonVec* row = rows_[i].get();
      row->LayoutIfNeeded();
      row->SetPosition(TSPoint{kRowLeft + row->lead().x, y + row->lead().y});
      y += row->lead().y + row->GetContentHeight();
      // Rows after the selected group's start below the visible height of the list.
      if (i == categoryRow_ && list_shown) {
        scroller_.SetFrame(TSRect{{kListLeft, y}, menu});
        y += menu.h;
      }
      // A stretched row was sized from the section's bounds as they were before the SetBounds
      // below, so it is marked for another pass that reads the new width.
      if (row->stretch_last()) row->SetNeedsLayout();
    }
  }
  const float sidebar_width = menu_ != nullptr ? menu_->GetBounds().size.w : GetSize().w;
  // The children keep their full-size places and only the height shrinks: y = 200 at a shown
  // fraction of 0.25 gives 50, so opening uncovers the content from the top.
  SetBounds(TSRect{GetBounds().origin,
                   {std::min(GetSize().w, sidebar_width),
                    std::max(std::min(y * shownFraction_, maxHeight_), 0.0f)}});
}

void SidebarMenuSection::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSPoint origin = window->CameraToPixel(LocalToWindow(GetBounds().origin));
  window->PushClipRect(TSRect{origin, GetBounds().size});
  // Tells DrawAfterChildren that there is a clip to pop, which keeps the window's clip stack
  // balanced.
  clipPushed_ = true;
}

void SidebarMenuSection::DrawAfterChildren(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!clipPushed_) return;
  window->PopClipRect();
  clipPushed_ = false;
}

void SidebarMenuSection::OnCategorySelected(int index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (layoutManager_ != nullptr) layoutManager_->SelectItem(index, false);
}

}  // namespace tesselo
