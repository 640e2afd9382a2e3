/*
 * Fills a fixed set of reusable rows from a contact search and keeps one of them highlighted.
 * SetQuery detaches the old rows, labels and attaches one row per match, and selects the first;
 * Layout then stacks them and gives them a common width. A click travels from the row to the panel
 * as its listener, which moves the selection and tells the delegate. The delegate can then read
 * the choice with GetSelectedContact.
 */
#include "core/ui/contact_complete_panel.h"

#include <algorithm>
#include <string>

#include "core/foundation/thread_check.h"
#include "core/render/bitmap.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"
#include "core/store/contact.h"

namespace tesselo {

namespace {

constexpr int kLabelFontSize = 13;
constexpr TSColor kLabelColor{0.9f, 0.9f, 0.9f, 1.0f};
constexpr TSColor kDividerColor{0.4f, 0.4f, 0.4f, 1.0f};
constexpr TSColor kTopColor{0.15f, 0.15f, 0.15f, 1.0f};
constexpr TSColor kBottomColor{0.05f, 0.05f, 0.05f, 1.0f};

UIPart SolidDivider(float width) {
  const BitmapPtr bitmap = Bitmap::CreateSolidColor(
      TSSize{width, 1.0f}, kDividerColor.r, kDividerColor.g, kDividerColor.b, kDividerColor.a);
  return bitmap ? UIPart::FromBitmap(bitmap) : UIPart();
}

}  // namespace

// ---- ContactCompletePanelCell ----

ContactCompletePanelCell::ContactCompletePanelCell()
    : selectionBackground_(UIPart(std::string("listview.sel.bg"))), label_(UIPart()) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Must agree with selected_ starting as false, since SetSelected does nothing when the state is
  // unchanged.
  selectionBackground_.SetHidden(true);
}

ContactCompletePanelCell::~ContactCompletePanelCell() {
  selectionBackground_.RemoveFromParent();
  label_.RemoveFromParent();
}

void ContactCompletePanelCell::SetListener(Listener* listener) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  listener_ = listener;
  AddChild(&selectionBackground_);
  AddChild(&label_);
}

void ContactCompletePanelCell::SetSelected(bool selected) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (selected == selected_) return;
  selected_ = selected;
  selectionBackground_.SetHidden(!selected);
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void ContactCompletePanelCell::SetLabel(const UIPart& part) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  label_.SetImage(part);
  // Layout never makes a row narrower than its bounds, so they are emptied first. Otherwise a row
  // once stretched to 300 would stay 300 wide under a short label.
  SetBounds(TSRect());
  SetNeedsLayout();
  Layout();
}

void ContactCompletePanelCell::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  label_.SetPosition(TSPoint{13.0f, 4.0f});
  const TSSize label = label_.GetBounds().size;
  const float height = label.h + 8.0f;
  // A label of 100 by 15 gives a row of 126 by 23. The present width wins when it is larger, which
  // lets the panel stretch the row.
  const float width = std::max(label.w + 26.0f, GetBounds().size.w);
  selectionBackground_.SetBounds(TSRect{{0, 0}, {width, height}});
  SetBounds(TSRect{{0, 0}, {width, height}});
}

void ContactCompletePanelCell::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (listener_ != nullptr) listener_->OnCellClicked(this);
}

// ---- ContactCompletePanel ----

ContactCompletePanel::ContactCompletePanel(Delegate* delegate) : delegate_(delegate) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetStyle(kPanelStyleNone);
  set_movable(false);
  // All rows exist from the start and are only attached or detached later, so selectedIndex_
  // points at a real row even when none is visible.
  for (size_t i = 0; i < kMaxRows; ++i) {
    rows_.push_back(std::make_unique<ContactCompletePanelCell>());
    rows_.back()->SetListener(this);
  }
  for (size_t i = 0; i + 1 < kMaxRows; ++i) {
    dividers_.push_back(std::make_unique<ImageLayer>(SolidDivider(1.0f)));
  }
}

// The rows and dividers are destroyed before the base class, so they are detached while the panel
// can still let go of them.
ContactCompletePanel::~ContactCompletePanel() { RemoveRows(); }

void ContactCompletePanel::RequestRedraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void ContactCompletePanel::RemoveRows() {
  for (auto& row : rows_) row->RemoveFromParent();
  for (auto& divider : dividers_) divider->RemoveFromParent();
}

void ContactCompletePanel::SetQuery(const string16& query) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  visibleCount_ = 0;
  RemoveRows();
  if (query.empty()) {
    SetHidden(true);
    SetNeedsLayout();
    return;
  }
  FtFont* font = FtFont::Get(0, kLabelFontSize, 0, kFtEncodingUnicode);
  ContactSearchResult found = ContactManager::Instance()->Search(kContactOrderByFirstName, query);
  while (visibleCount_ < kMaxRows) {
    Contact* contact = found.Next();
    if (contact == nullptr) break;
    ContactCompletePanelCell* row = rows_[visibleCount_].get();
    const BitmapPtr label =
        font != nullptr ? RenderTextLineBitmap(font, contact->GetAddressLabel(), &kLabelColor, 0)
                        : nullptr;
    row->SetLabel(label ? UIPart::FromBitmap(label) : UIPart());
    row->set_contact_id(contact->local_id());
    // The divider goes in with the row below it, so n rows have n - 1 dividers.
    if (visibleCount_ > 0) AddChild(dividers_[visibleCount_ - 1].get());
    AddChild(row);
    ++visibleCount_;
  }
  SetSelectedIndex(0);
  if (visibleCount_ > 0) {
    Show();
  } else {
    SetHidden(true);
  }
  SetNeedsLayout();
  RequestRedraw();
}

uint64_t ContactCompletePanel::GetSelectedContact() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return visibleCount_ > 0 ? rows_[selectedIndex_]->contact_id() : 0;
}

void ContactCompletePanel::SetSelectedIndex(size_t index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (visibleCount_ > 0 && index >= visibleCount_) return;
  if (visibleCount_ == 0 && index != 0) return;
  // The old index may lie beyond the rows now visible, after a longer list. Its highlight is
  // cleared all the same, so that the row does not come back selected.
  rows_[selectedIndex_]->SetSelected(false);
  selectedIndex_ = index;
  if (visibleCount_ > 0) rows_[selectedIndex_]->SetSelected(true);
}

void ContactCompletePanel::MoveSelection(int delta) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (visibleCount_ == 0) return;
  const int count = static_cast<int>(visibleCount_);
  // The remainder of a negative number is negative in C++, hence the added count. With three rows,
  // -1 from row 0 gives -1, then 2; +1 from row 2 gives 0.
  const int next = ((static_cast<int>(selectedIndex_) + delta) % count + count) % count;
  SetSelectedIndex(static_cast<size_t>(next));
}

void ContactCompletePanel::OnCellClicked(ContactCompletePanelCell* row) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (size_t i = 0; i < visibleCount_; ++i) {
    if (rows_[i].get() != row) continue;
    // Selected before the delegate is called, so that GetSelectedContact already answers with the
    // clicked row. The loop ends after the call, as the delegate may change the list.
    SetSelectedIndex(i);
    if (delegate_ != nullptr) delegate_->OnContactChosen();
    return;
  }
}

void ContactCompletePanel::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelLayer::Layout();
  float y = 0.0f;
  float width = 0.0f;
  // The first pass stacks the rows and finds the widest; the later ones apply that width. Rows of
  // 126 by 23 and 200 by 23 lie at 0 and 24 with the divider at 23, and the panel becomes 200 by
  // 47.
  for (size_t i = 0; i < visibleCount_; ++i) {
    ContactCompletePanelCell* row = rows_[i].get();
    row->SetPosition(TSPoint{0.0f, y});
    y += row->GetBounds().size.h;
    if (i + 1 < visibleCount_) {
      dividers_[i]->SetPosition(TSPoint{0.0f, y});
      y += 1.0f;
    }
    width = std::max(width, row->GetBounds().size.w);
  }
  if (visibleCount_ > 0) {
    // The line's length is that of its bitmap, so a new one is made for the width just found and
    // shared by the dividers.
    const UIPart divider = SolidDivider(width);
    for (size_t i = 0; i + 1 < visibleCount_; ++i) dividers_[i]->SetImage(divider);
  }
  for (size_t i = 0; i < visibleCount_; ++i) {
    ContactCompletePanelCell* row = rows_[i].get();
    row->SetBounds(TSRect{{0, 0}, {width, row->GetBounds().size.h}});
    row->Layout();
  }
  SetBounds(TSRect{{0, 0}, {width, y}});
}

void ContactCompletePanel::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  window->DrawGradientRect(bounds, kTopColor, kBottomColor);
  window->SetAlpha(0.4f);
  window->DrawRectOutline(bounds);
  // Put back to full so that the outline's 0.4 does not dim later drawing.
  window->SetAlpha(1.0f);
}

}  // namespace tesselo
