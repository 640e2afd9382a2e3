// The element layer that hosts a media cell of the layout, changes to a new
// cell with a cut or a cross-fade, and marks a failed load with the
// not-found icon.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_MEDIA_CELL_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_MEDIA_CELL_H_

#include <memory>
#include <string>

#include "core/layout/layer/vs_layout_element.h"

namespace tesselo {

class MediaCell;

// States: no change (no previous cell) and changing (the previous cell
// fades out over the owner's transition while the shown one comes in).
// Invariants: at most two cells are children, the shown and the previous;
// a change that starts while one runs drops the older cell at once.
class VsLayoutMediaCell : public VsLayoutElement {
 public:
  // How a change shows.
  enum TransitionMode { kCut = 0, kCrossfade = 1 };

  VsLayoutMediaCell();
  ~VsLayoutMediaCell() override;

  // Shows the cell (shared with the owner, who listens to it) as a child
  // over the bounds; the same cell again changes nothing. Null shows none.
  void SetMediaCell(const std::shared_ptr<MediaCell>& cell);
  // Drops a shown cell that is not a picture and draws the not-found icon
  // over what remains. The argument is not consulted.
  void SetLoadFailed(bool failed);
  void SetCrossfade();
  // HTML cells are not provided; nothing to mark.
  void SetInteractiveHtml(bool interactive);

  // Ends a running change too: the previous cell goes, the shown one is
  // fully opaque.
  void FinishAnimation() override;
  // Unless the owner marked it transparent.
  bool IsOpaque() override;
  Type GetKind() override;
  // "VsLayoutMediaCell: " and the cell's URL, or "(no cell)".
  std::string GetClassName() override;
  // The shown cell's media size; 0 x 0 without one.
  TSSize GetSize() override;
  // Steps a running change.
  void Update(Window* window) override;
  // Both cells take the bounds.
  void Layout() override;
  // The not-found icon when failed: at most half the element's size, never
  // enlarged, centred, at alpha 0.5.
  void DrawAfterChildren(Window* window) override;

  // Written by the owner.
  bool transparent_ = false;

  const std::shared_ptr<MediaCell>& cell() const { return cell_; }
  const std::shared_ptr<MediaCell>& previous_cell() const { return previousCell_; }
  bool load_failed() const { return loadFailed_; }

 private:
  // Takes the previous cell off this layer and lets it go.
  void DropPreviousCell();

  std::shared_ptr<MediaCell> cell_;
  std::shared_ptr<MediaCell> previousCell_;
  bool loadFailed_ = false;
  // Frame time at which the change began; 0 while none runs.
  double transitionStart_ = 0.0;
  float previousLevel_ = 0.0f;
  int transitionMode_ = kCut;
  float previousOpacity_ = 0.0f;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_MEDIA_CELL_H_
