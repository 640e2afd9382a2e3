/*
 * Shows content items as thumbnail cells in a grid and lets them be clicked, removed or dragged
 * away. AddItem builds a cell, whose constructor starts the image loading; the loader's signal
 * then starts a fade that Update keeps running and Draw blends over the placeholder. Cells pass
 * presses, removals and drags to the view, which owns them and forwards presses to its listener.
 * Removals that begin in a cell's own event handler are posted to the main queue, so the cell
 * outlives that handler. Layout hands out the frames, and GetSize reads the height back from the
 * last one.
 */
#include "core/ui/content_grid_view.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/render/draw_helpers.h"
#include "core/render/image_size.h"
#include "core/render/quad.h"
#include "core/render/stats_log.h"
#include "core/render/ui_part.h"
#include "core/render/window.h"
#include "core/ui/cell_frames.h"
#include "core/ui/drag_destination.h"
#include "core/ui/owned_layers.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {

namespace {

// Below this a fade level draws nothing.
constexpr float kVisibleLevel = 0.004f;
constexpr TSSize kRemoveButtonSize{27.0f, 25.0f};
// Sideways drag, in window pixels, beyond which a cell leaves the grid.
constexpr float kDragPixels = 9.0f;

const NinePartImage& PreviewBorder() {
  static auto* const border = new CachedAtlasImage<NinePartImage>(
      [] { return NinePartImage(UIPart(std::string("mail.thread.preview.border")), 8, 9, 8, 9); });
  return border->Get();
}

}  // namespace

// ---- MiniImageCell ----

MiniImageCell::MiniImageCell() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  loader_.SignalDone.connect(this, &MiniImageCell::OnImageLoaded);
}

MiniImageCell::~MiniImageCell() = default;

void MiniImageCell::RequestRedraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void MiniImageCell::SetUrls(const std::vector<string16>& urls) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The size limit is in place before Load starts the request.
  loader_.set_max_size(GetMaxThumbnailSize());
  loader_.Load(urls, string16());
  // Covers a picture that is ready as soon as Load returns: the level jumps straight to 1.
  if (loader_.state() == ImageLoaderBase::kLoaderLoaded) fade_.SetTarget(1.0f, false, 0.0f);
}

void MiniImageCell::OnImageLoaded(ImageLoaderBase* loader) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RequestRedraw();
  if (loader_.state() != ImageLoaderBase::kLoaderLoaded) return;
  // The fade only runs if the placeholder has been on screen. A picture that arrives before the
  // first Draw appears at full strength.
  fade_.SetTarget(1.0f, drawnOnce_, kFadeSeconds);
}

// A rectangle with a side below FLT_EPSILON means not yet known. Once computed it is not refitted,
// so a later change of bounds leaves it as it is.
TSRect MiniImageCell::GetImageRect() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (imageRect_.size.w >= FLT_EPSILON && imageRect_.size.h >= FLT_EPSILON) return imageRect_;
  const BitmapPtr& bitmap = loader_.bitmap();
  if (!bitmap || loader_.state() != ImageLoaderBase::kLoaderLoaded) return TSRect();
  const TSRect bounds = GetBounds();
  imageRect_ = CenterFitRect(TSRect{bounds.origin, bounds.size}, bitmap->size());
  return imageRect_;
}

// The border reaches 5 units past the left and right edges, 3 above and 7 below, the extra depth
// at the bottom coming from the height of h + 10 that starts at y - 3.
void MiniImageCell::DrawFrame(Window* window, const TSRect& rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  window->DrawNinePartImage(
      TSRect{{rect.origin.x - 5, rect.origin.y - 3}, {rect.size.w + 10, rect.size.h + 10}},
      PreviewBorder());
}

void MiniImageCell::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Each pass asks for the next redraw while the fade runs; without that the picture would stop
  // partway.
  if (fade_.IsRunning()) {
    fade_.GetCurrent();
    window->SetNeedsRedraw();
  }
}

void MiniImageCell::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float a = fade_.GetCurrent();
  const TSRect bounds = GetBounds();
  // Cross-fade: at a level of 0.25 the placeholder's frame is drawn at alpha 0.75 and the picture
  // at 0.25. At either end the part that has faded out is skipped altogether.
  if (showPlaceholder_ && 1.0f - a > kVisibleLevel) {
    window->SetAlpha(1.0f - a);
    DrawFrame(window, bounds);
    window->SetColor(0.5f, 0.5f, 0.5f, (1.0f - a) * 0.1f);
    window->FillQuad(Quad::FromRect(bounds));
    window->SetAlpha(1.0f);
  }
  if (a > kVisibleLevel) {
    const TSRect image = GetImageRect();
    window->SetAlpha(a);
    DrawFrame(window, image);
    if (loader_.bitmap()) window->DrawBitmap(Quad::FromRect(image), loader_.bitmap().get());
    window->SetAlpha(1.0f);
  }
  // Read by OnImageLoaded to choose between fading and showing at once.
  drawnOnce_ = true;
}

// ---- ContentGridCell ----

ContentGridCell::ContentGridCell(ContentGridView* view, const ContentItemPtr& item)
    : view_(view), item_(item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetUrls(item_ ? item_->GetThumbnailUrls() : std::vector<string16>());
  if (view_->editable()) {
    removeButton_ = std::make_unique<Button>();
    const UIPart remove(std::string("media.remove.x"));
    removeButton_->SetImages(remove, remove);
    removeButton_->SetBounds(TSRect{{0, 0}, kRemoveButtonSize});
    removeButton_->set_on_click([this] { OnRemoveClicked(); });
    AddChild(removeButton_.get());
  }
}

ContentGridCell::~ContentGridCell() {
  // The button is a child of this layer and is freed with the cell's members, so it is detached
  // first.
  if (removeButton_) removeButton_->RemoveFromParent();
}

void ContentGridCell::SetFrame(const TSRect& frame, bool animate) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The target is recorded in both cases, because frame_target feeds the grid's height. An
  // animated move leaves the layer where it is until Update steps it along.
  frame_.SetTarget(frame, animate, kFadeSeconds);
  if (!animate) Layer2D::SetFrame(frame);
  if (!removeButton_) return;
  const TSRect image = GetImageRect();
  // Places the button by the picture's corner, not the cell's. In an 80 by 60 cell with an 80 by
  // 40 picture, x is 80 - 15 = 65 and y is 30 - 20 - 13 = -3.
  removeButton_->SetPosition(TSPoint{(frame.size.w + image.size.w) / 2.0f - 15.0f,
                                     frame.size.h / 2.0f - image.size.h / 2.0f - 13.0f});
}

void ContentGridCell::OnRemoveClicked() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LogButtonPress(view_->owner(), StatsLog::kButtonMessagePopupRemoveMedia);
  view_->RemoveCell(this, true);
}

void ContentGridCell::DrawFrame(Window* window, const TSRect& rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ToolkitOwner* owner = view_->owner();
  const ContentItemPtr selected = owner != nullptr ? owner->GetFirstSelectedItem() : nullptr;
  // Items are compared by identity. The null test keeps a cell without an item from glowing when
  // nothing is selected.
  if (selected && selected == item_) {
    DrawCellGlow(GetCellGlowImage(), window, rect);
  } else {
    // DrawCellShadow takes a pointer, so it gets a copy and the caller's rectangle stays
    // untouched.
    TSRect shadow = rect;
    DrawCellShadow(GetCellShadowImage(), window, &shadow);
  }
}

void ContentGridCell::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  MiniImageCell::Update(window);
  if (frame_.IsRunning()) {
    Layer2D::SetFrame(frame_.GetCurrent());
    window->SetNeedsRedraw();
  }
  if (removeButton_) {
    const bool hidden = !IsHovered();
    // Acts only on a change; otherwise every update would ask for another redraw.
    if (removeButton_->IsHidden() != hidden) {
      removeButton_->SetHidden(hidden);
      window->SetNeedsRedraw();
    }
  }
}

bool ContentGridCell::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  view_->OnCellPressed(this);
  return true;
}

void ContentGridCell::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Window* window = GetWindow();
  // The drag distance is in units and the threshold in pixels. At a ratio of 2, 4 units make 8
  // pixels and do nothing, while 5 make 10 and start the drag. Without a window, units count as
  // pixels.
  const float pixels_per_unit = window != nullptr ? window->GetState().devicePixelRatio : 1.0f;
  if (std::fabs(event.dragDelta.x * pixels_per_unit) > kDragPixels) view_->StartDrag(this);
}

// ---- ContentGridView ----

ContentGridView::ContentGridView(bool editable, ToolkitOwner* owner)
    : owner_(owner), editable_(editable) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

ContentGridView::~ContentGridView() {
  for (auto& cell : cells_) cell->RemoveFromParent();
}

void ContentGridView::RequestRedraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void ContentGridView::SetCellSize(float width, float height) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  cellWidth_ = width;
  cellHeight_ = height;
  SetNeedsLayout();
}

bool ContentGridView::CanShow(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return item != nullptr && !item->GetThumbnailUrls().empty();
}

bool ContentGridView::AddItem(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!CanShow(item)) return false;
  auto cell = std::make_unique<ContentGridCell>(this, item);
  // A load can fail while the cell is being constructed. The cell is then dropped before it has a
  // parent, so there is nothing to detach.
  if (cell->loader().state() == ImageLoaderBase::kLoaderFailed) return false;
  AddChild(cell.get());
  cells_.push_back(std::move(cell));
  SetNeedsLayout();
  RequestRedraw();
  return true;
}

void ContentGridView::RemoveCell(ContentGridCell* cell, bool deferred) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (deferred) {
    // The weak pointer does not keep the grid alive for the task. The cell pointer is matched
    // against cells_, so a cell already gone by then is ignored.
    PostToMain(weakFactory_.GetWeakPtr(),
               [cell](ContentGridView& self) { self.RemoveCell(cell, false); });
    return;
  }
  if (!DestroyOwnedLayer(cells_, cell)) return;
  SetNeedsLayout();
  RequestRedraw();
}

std::vector<ContentItemPtr> ContentGridView::GetItems() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<ContentItemPtr> items;
  items.reserve(cells_.size());
  for (const auto& cell : cells_) items.push_back(cell->item());
  return items;
}

void ContentGridView::OnCellPressed(ContentGridCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (listener_ != nullptr) listener_->OnItemClicked(this, cell->item());
}

void ContentGridView::StartDrag(ContentGridCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A cell already on its way out has started its drag.
  if (cell->IsHidden()) return;
  const BitmapPtr image = cell->loader().bitmap();
  if (owner_ != nullptr)
    owner_->BeginDrag(DragImageLayer::Create(image), DragInfo::OfItem(cell->item(), image));
  // In a read-only grid the drag only carries a copy of the item pointer and the picture, and the
  // cell stays where it is.
  if (!editable_) return;
  // The drag began inside this cell's own mouse handler: the cell is hidden
  // now and destroyed once that handler has returned.
  cell->SetHidden(true);
  RemoveCell(cell, true);
}

// Uses the target frame, so an animation in progress does not alter the height. Five cells of 80
// by 60 in four columns put the last at y = 80, giving 140. New cells count only once Layout has
// placed them.
TSSize ContentGridView::GetSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (cells_.empty()) return TSSize{0, 0};
  const TSRect frame = cells_.back()->frame_target();
  return TSSize{0, frame.origin.y + frame.size.h};
}

void ContentGridView::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float width = GetBounds().size.w;
  // Each column needs its cell plus one margin: a width of 400 with cells 80 wide gives 400 / 90,
  // cut to 4 columns. Below one column the frames stay as they were and the listener is not
  // called.
  const int columns = static_cast<int>(width / (cellWidth_ + kMargin));
  if (columns <= 0) return;
  const size_t count = cells_.size();
  // The leftover width is shared among the gaps, both outer edges included: (400 - 320) / 5 = 16.
  float spacing =
      (width - static_cast<float>(columns) * cellWidth_) / static_cast<float>(columns + 1);
  // A single unfilled row is packed from the left instead of spread out, so two cells 80 wide
  // start at x = 10 and x = 100.
  if (count < static_cast<size_t>(columns)) spacing = kMargin;
  float x = spacing;
  float y = kMargin;
  int column = 0;
  for (auto& cell : cells_) {
    cell->SetFrame(TSRect{{x, y}, {cellWidth_, cellHeight_}}, false);
    if (++column == columns) {
      column = 0;
      x = spacing;
      y += cellHeight_ + kMargin;
    } else {
      x += cellWidth_ + spacing;
    }
  }
  // Called after all cells have their frames, so the listener can read the new height through
  // GetSize.
  if (listener_ != nullptr) listener_->OnGridLayout(this);
}

}  // namespace tesselo
