// The wall's thumbnail loads: a fixed set of loader slots, filled from the
// centre of the visible cells outwards.
#ifndef VISTRAMA_CORE_UI_SCREEN_WALL_THUMBNAIL_SCHEDULER_H_
#define VISTRAMA_CORE_UI_SCREEN_WALL_THUMBNAIL_SCHEDULER_H_

#include <array>
#include <memory>
#include <vector>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/render/image_loader.h"

namespace tesselo {

class WallCell;
class WallLayer;

// A slot serves one cell of the wall at a time; the cell takes the
// thumbnail when its load ends, loaded or failed (the missing picture). The
// slots keep raw pointers to cells of the wall, which calls Forget before a
// cell goes.
//
// Owned by the wall, which outlives it. Main thread only.
class WallThumbnailScheduler : public sigslot::has_slots<> {
 public:
  // Thumbnail loads at once.
  static constexpr int kSlots = 12;

  explicit WallThumbnailScheduler(WallLayer* wall);
  ~WallThumbnailScheduler() override;

  // Moves a cell in state 0 to the placeholder state, then loads its
  // thumbnail in a free slot, with `referer` (the wall's feed address).
  // True when the cell has its thumbnail, is loading or starts; false when
  // every slot is busy. The cell joins the wall's active cells when it
  // starts. A cached image answers at once.
  bool Start(WallCell* cell, const string16& referer);
  // Loads the load window [first, last] of `cells` (positions; empty when
  // last < first) while slots are free: from the start when the visible
  // cells [visible_first, visible_last] begin at position 0, else from their
  // centre outwards, one to the right, then one to the left.
  void LoadAround(const std::vector<std::unique_ptr<WallCell>>& cells, int first, int last,
                  int visible_first, int visible_last, const string16& referer);
  // Stops the cell's load and frees its slot.
  void Forget(const WallCell* cell);
  // Stops every load.
  void StopAll();
  bool IsLoading(const WallCell* cell) const;
  // The cell each slot serves (null: free), in slot order.
  std::vector<WallCell*> GetLoadingCells() const;

 private:
  struct Slot {
    WallCell* cell = nullptr;
    std::unique_ptr<ImageLoader> loader;
  };

  void OnLoaded(ImageLoaderBase* loader);

  WallLayer* wall_;
  std::array<Slot, kSlots> slots_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_WALL_THUMBNAIL_SCHEDULER_H_
