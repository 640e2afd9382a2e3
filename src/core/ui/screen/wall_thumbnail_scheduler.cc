// Slots: free (no cell) or serving one cell. A cell is served by at most one
// slot; a cell that has its thumbnail is served by none. A load that ends,
// loaded or failed, hands the cell its picture (the missing picture when it
// failed) and frees the slot. The loaders live as long as the scheduler, so
// a load's answer never finds its slot gone.
#include "core/ui/screen/wall_thumbnail_scheduler.h"

#include <algorithm>

#include "core/foundation/thread_check.h"
#include "core/render/bitmap.h"
#include "core/render/image_size.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

WallThumbnailScheduler::WallThumbnailScheduler(WallLayer* wall) : wall_(wall) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (Slot& slot : slots_) {
    slot.loader = std::make_unique<ImageLoader>();
    slot.loader->SignalDone.connect(this, &WallThumbnailScheduler::OnLoaded);
  }
}

WallThumbnailScheduler::~WallThumbnailScheduler() {
  for (Slot& slot : slots_) {
    slot.cell = nullptr;
    slot.loader.reset();
  }
}

bool WallThumbnailScheduler::Start(WallCell* cell, const string16& referer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (cell->state() == WallCell::kStateNone) {
    cell->SetState(WallCell::kStatePlaceholder);
    cell->UpdateLayout();
  }
  if (cell->thumbnail() != nullptr) return true;
  Slot* free_slot = nullptr;
  for (Slot& slot : slots_) {
    if (slot.cell == cell) return true;
    if (slot.cell == nullptr && free_slot == nullptr) free_slot = &slot;
  }
  if (free_slot == nullptr) return false;
  wall_->MarkActive(cell);
  free_slot->cell = cell;
  free_slot->loader->set_max_size(GetMaxThumbnailSize());
  // A cached image answers at once, through OnLoaded.
  free_slot->loader->Load(cell->item()->GetThumbnailUrls(), referer);
  return true;
}

void WallThumbnailScheduler::LoadAround(const std::vector<std::unique_ptr<WallCell>>& cells,
                                        int first, int last, int visible_first, int visible_last,
                                        const string16& referer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (last < first) return;
  if (visible_first == 0) {
    for (int i = 0; i <= last; ++i) {
      if (!Start(cells[i].get(), referer)) return;
    }
    return;
  }
  const int c = (visible_first + visible_last) / 2;
  if (c < first || c > last || !Start(cells[c].get(), referer)) return;
  const int reach = std::min(c - first, last - c);
  for (int d = 1; d <= reach; ++d) {
    if (!Start(cells[c + d].get(), referer)) return;
    if (!Start(cells[c - d].get(), referer)) return;
  }
}

void WallThumbnailScheduler::Forget(const WallCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (Slot& slot : slots_) {
    if (slot.cell == cell) {
      slot.cell = nullptr;
      slot.loader->Stop();
    }
  }
}

void WallThumbnailScheduler::StopAll() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (Slot& slot : slots_) {
    slot.cell = nullptr;
    slot.loader->Stop();
  }
}

bool WallThumbnailScheduler::IsLoading(const WallCell* cell) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (cell == nullptr) return false;
  for (const Slot& slot : slots_) {
    if (slot.cell == cell) return true;
  }
  return false;
}

std::vector<WallCell*> WallThumbnailScheduler::GetLoadingCells() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<WallCell*> out;
  out.reserve(slots_.size());
  for (const Slot& slot : slots_) out.push_back(slot.cell);
  return out;
}

void WallThumbnailScheduler::OnLoaded(ImageLoaderBase* loader) {
  if (loader->state() != ImageLoaderBase::kLoaderLoaded &&
      loader->state() != ImageLoaderBase::kLoaderFailed) {
    return;
  }
  for (Slot& slot : slots_) {
    if (slot.loader.get() != loader || slot.cell == nullptr) continue;
    WallCell* cell = slot.cell;
    BitmapPtr bitmap = slot.loader->bitmap();
    if (bitmap == nullptr) bitmap = Bitmap::Load(string16(), 0);
    cell->SetThumbnail(bitmap);
    if (cell->state() == WallCell::kStatePlaceholder) cell->SetState(WallCell::kStateThumbnail);
    slot.cell = nullptr;
    slot.loader->Stop();
    return;
  }
}

}  // namespace tesselo
