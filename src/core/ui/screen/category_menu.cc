/*
 * Keeps a column of equally high rows and turns presses on them into a selection. AddRow renders
 * the text and adopts the icons, Layout then places the rows and sizes the menu, and Draw paints
 * the bands beneath the text and icons. Selecting a row only sets a target; Update moves the band
 * towards it frame by frame. Pointer handlers move the selection at once, but the listener hears
 * of it on release.
 */
#include "core/ui/screen/category_menu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "core/foundation/thread_check.h"
#include "core/render/draw_helpers.h"
#include "core/render/text_drawing.h"
#include "core/render/text_list.h"
#include "core/render/window.h"
#include "core/ui/button.h"
#include "core/ui/part_drawing.h"
#include "core/ui/screen/sidebar_menu.h"

namespace tesselo {
namespace {

// Free room on each side of a row without a left icon, and after the last
// column.
constexpr float kRowMargin = 10.0f;
// The band starts this far below a row's top.
constexpr float kBandTop = 2.0f;
// Added once to the widest row to give the menu's width.
constexpr float kMenuPadding = 13.0f;
constexpr float kHoverBandAlpha = 0.4f;
// Room the sidebar keeps beside the text of a row.
constexpr float kTextRoom = 20.0f;

float IconWidth(const std::shared_ptr<Button>& icon) {
  return icon != nullptr ? icon->GetBounds().size.w : 0.0f;
}

}  // namespace

// The band's art also fixes the row height through its minHeight, so other art changes layout and
// hit testing too.
CategoryMenu::CategoryMenu(SidebarMenu* menu)
    : menu_(menu), highlight_(UIPart("sidebar.submenu.sel"), false, 3.0f) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

CategoryMenu::~CategoryMenu() = default;

void CategoryMenu::AddRow(int index, int link, const FtFont::TextList& text,
                          std::shared_ptr<Button> left_icon, std::shared_ptr<Button> right_icon,
                          bool pin_right, float indent, float gap_before, float gap_after) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Row row;
  row.owner = this;
  row.index = index;
  row.link = link;
  row.indent = indent;
  row.gapBefore = gap_before;
  row.gapAfter = gap_after;
  row.pinRight = pin_right;
  if (GetWindow() != nullptr) {
    const float limit =
        menu_ != nullptr ? menu_->GetMaxCategoryMenuWidth() : SidebarMenu::kMaxCategoryMenuWidth;
    // What the gaps and icons leave for the text: with a limit of 200, gaps of 4 and 4 and one
    // icon of 16, it is 200 - 20 - 8 - 16 = 156. Without a positive remainder the row gets no text
    // image.
    const float width = std::trunc(limit - kTextRoom - gap_before - gap_after -
                                   IconWidth(left_icon) - IconWidth(right_icon));
    if (width > 0.0f) {
      FtFont* font = FtFont::Get(0, kTextPixels, 0, kFtEncodingUnicode);
      row.textImage = RenderTextList(font, text, width, kTextEllipsis);
    }
  }
  for (const std::shared_ptr<Button>* icon : {&left_icon, &right_icon}) {
    if (*icon == nullptr) continue;
    AddChild(icon->get());
    (*icon)->SetHidden(true);
    // The bitmap's arrival leads to OnBitmapLoaded and so to a new layout.
    if ((*icon)->up_part().bitmap) ObserveBitmap((*icon)->up_part().bitmap);
  }
  // Moved only now, since the width sum and the loop above still read the parameters.
  row.leftIcon = std::move(left_icon);
  row.rightIcon = std::move(right_icon);
  rows_.push_back(std::move(row));
  SetNeedsLayout();
}

void CategoryMenu::Clear() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  selectedIndex_ = -1;
  highlightAlpha_ = 0.0f;
  for (Row& row : rows_) {
    // Icons leave the menu before rows_.clear() drops what may be the last reference to them.
    if (row.leftIcon != nullptr) row.leftIcon->RemoveFromParent();
    if (row.rightIcon != nullptr) row.rightIcon->RemoveFromParent();
  }
  rows_.clear();
  SetNeedsLayout();
}

void CategoryMenu::SetSelectedIndex(int index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (index == selectedIndex_) return;
  const bool had_selection = selectedIndex_ != -1;
  selectedIndex_ = index;
  // For -1 the target stays as it was, so the band fades out in place. With rows 20 high, index 3
  // gives 3 * 20 + 2 = 62.
  if (index >= 0 && static_cast<size_t>(index) < rows_.size()) {
    highlightTargetY_ = static_cast<float>(index) * GetRowHeight() + kBandTop;
    if (!had_selection) highlightY_ = highlightTargetY_;
  }
  Redraw();
}

// Doesn't check the index against rows_; callers pass one they have already limited.
void CategoryMenu::MoveSelection(int index, bool allow_jump) {
  const bool had_selection = selectedIndex_ != -1;
  selectedIndex_ = index;
  highlightTargetY_ = static_cast<float>(index) * GetRowHeight() + kBandTop;
  if (allow_jump && !had_selection) highlightY_ = highlightTargetY_;
  Redraw();
}

void CategoryMenu::Redraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void CategoryMenu::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelLayer::Update(window);
  const WindowState& state = window->GetState();
  // Capped at 1 so that a long frame can't overshoot: a dt of 0.016 gives 0.16, while 0.2 would
  // give 2.
  const float rate = std::min(kGlideRate * state.dt, 1.0f);
  const bool selected = selectedIndex_ != -1;
  bool changed = ApproachValue(&highlightY_, rate, highlightTargetY_, kGlideMinStep);
  // The |= still makes the call when the position has changed, so fade and glide advance together.
  changed |= ApproachValue(&highlightAlpha_, rate, selected ? 1.0f : 0.0f, kGlideMinStep);
  const bool moved = state.mouseDelta.x != 0.0f || state.mouseDelta.y != 0.0f;
  if (changed || (moved && IsHovered())) window->SetNeedsRedraw();
}

void CategoryMenu::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelLayer::Layout();
  const float r = GetRowHeight();
  float y = kBandTop;
  float widest = 0.0f;
  for (Row& row : rows_) {
    // A row without a text image takes no height and adds nothing to the width.
    if (row.textImage == nullptr) continue;
    row.y = y;
    float x = row.indent + (row.leftIcon == nullptr ? kRowMargin : 0.0f);
    if (row.leftIcon != nullptr) {
      const TSSize size = row.leftIcon->GetBounds().size;
      row.leftIcon->SetFrame(RoundRect(TSRect{{x, y + (r - size.h) / 2.0f}, size}));
      x += size.w;
    }
    x += row.textImage->size().w + row.gapBefore + row.gapAfter;
    if (row.rightIcon != nullptr) {
      const TSSize size = row.rightIcon->GetBounds().size;
      row.rightIcon->SetFrame(RoundRect(TSRect{{x, y + (r - size.h) / 2.0f}, size}));
      x += size.w;
    }
    // For indent 5, no left icon, gaps 4 and 6, text 80 and a right icon of 16, x ends at 5 + 10 +
    // 80 + 10 + 16 + 10 = 131.
    x += kRowMargin;
    widest = std::max(widest, x);
    y += r;
  }
  // A second pass, because pinned icons line up on the widest row's right edge, known only once
  // all rows are measured. With a widest row of 131, an icon of 16 moves to x = 115.
  for (Row& row : rows_) {
    if (!row.pinRight || row.rightIcon == nullptr) continue;
    TSRect frame = row.rightIcon->GetFrame();
    frame.origin.x = widest - frame.size.w;
    row.rightIcon->SetFrame(frame);
  }
  if (rows_.empty()) {
    SetBounds(TSRect{});
  } else {
    SetBounds(TSRect{{0, 0}, {widest + kMenuPadding, std::max(y, 0.0f)}});
  }
}

void CategoryMenu::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelLayer::Draw(window);
  const float w = GetBounds().size.w;
  const float r = GetRowHeight();
  if (highlightAlpha_ > FLT_EPSILON) {
    window->SetAlpha(highlightAlpha_);
    window->DrawThreePartImage(TSRect{{0, highlightY_}, {w - 2.0f, r}}, highlight_);
  }
  if (IsHovered() && r > 0.0f) {
    const TSPoint mouse = WindowToLocal(window->GetState().mouseLoc);
    // Snaps the mouse to a row's band: with rows 20 high, y = 45 gives 20 * 2 + 2 = 42.
    const float top = r * std::floor(mouse.y / r) + kBandTop;
    if (top != highlightY_) {
      window->SetAlpha(kHoverBandAlpha);
      window->DrawThreePartImage(TSRect{{0, top}, {w - 2.0f, r}}, highlight_);
    }
  }
  // Undoes the bands' alpha, which would otherwise dim the text and icons.
  window->SetAlpha(1.0f);
  for (const Row& row : rows_) {
    if (row.textImage != nullptr) {
      const TSSize size = row.textImage->size();
      // Must match the offsets Layout adds up, or the text would drift from the icons placed
      // there.
      const float x = row.indent + row.gapBefore +
                      (row.leftIcon != nullptr ? IconWidth(row.leftIcon) : kRowMargin);
      DrawBitmapAt(window, TSPoint{x, row.y + std::floor((r - size.h) / 2.0f)},
                   row.textImage.get());
    }
    for (const std::shared_ptr<Button>* icon : {&row.leftIcon, &row.rightIcon}) {
      if (*icon != nullptr) DrawUIPartIn(window, (*icon)->GetFrame(), (*icon)->up_part());
    }
  }
}

// Needs at least one row, as clamp requires an upper bound not below 0; the pointer handlers
// return early on an empty menu. With three rows 20 high, y = 45 gives row 2, and so does y = 100.
int CategoryMenu::RowAt(const TSPoint& local) const {
  const float r = GetRowHeight();
  const float last = static_cast<float>(rows_.size()) - 1.0f;
  const float row = r > 0.0f ? std::trunc(local.y / r) : 0.0f;
  // Written so that a non-number lands on the first row.
  return static_cast<int>(std::clamp(row >= 0.0f ? row : 0.0f, 0.0f, last));
}

bool CategoryMenu::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (rows_.empty()) return false;
  // Assumed true until OnMouseDrag, run here on the same event, finds another row and clears it.
  // Dragging back doesn't set it again, so a release on the starting row is then still reported.
  pressedOnSelection_ = true;
  OnMouseDrag(event);
  return true;
}

void CategoryMenu::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (rows_.empty()) return;
  const int row = RowAt(WindowToLocal(event.location));
  if (row == selectedIndex_) return;
  MoveSelection(row, true);
  pressedOnSelection_ = false;
}

void CategoryMenu::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (rows_.empty()) return;
  // The selection or the rows may have changed between press and release.
  if (selectedIndex_ < 0 || static_cast<size_t>(selectedIndex_) >= rows_.size()) return;
  const Row& row = rows_[static_cast<size_t>(selectedIndex_)];
  int result = row.index;
  // A link of 0 or less counts as none. If row 2 links to 4, a release there selects row 4 and
  // reports 4 instead of row 2's own index.
  if (row.link > 0 && static_cast<size_t>(row.link) < rows_.size()) {
    result = row.link;
    MoveSelection(row.link, false);
  }
  // Comes last and passes a copied number, so nothing here reads the rows after the listener has
  // run.
  if (!pressedOnSelection_ && listener_ != nullptr) listener_->OnCategorySelected(result);
}

void CategoryMenu::OnMouseEnter() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Redraw();
}

void CategoryMenu::OnMouseLeave() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Needed to erase the fainter band, since Update asks for mouse-driven redraws only while the
  // menu is hovered.
  Redraw();
}

void CategoryMenu::OnBitmapLoaded(Bitmap*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetNeedsLayout();
}

}  // namespace tesselo
