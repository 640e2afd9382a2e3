// The media of the layout a layout layer applied: one record per node that
// shows media, the load of its sources one after the other until one loads,
// and what the measurement knows of the sizes. The records of nodes with an
// id survive a cancelled computation, so that the next layout keeps their
// cells when the node asks for the same sources.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_MEDIA_LOADER_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_MEDIA_LOADER_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/foundation/weak_ptr.h"
#include "core/layout/layer/layout_layer_rules.h"
#include "core/layout/node.h"
#include "core/render/bitmap.h"
#include "core/render/geometry.h"
#include "core/ui/media_cell.h"

namespace vistrama_layout {
class RenderLayoutRequest;
class VsLayout;
}  // namespace vistrama_layout

namespace tesselo {

class VsLayoutElement;
class VsLayoutLayer;
class VsLayoutMediaCell;

// Main thread only. Owned by its layout layer, which is the listener of every
// cell it loads and which it asks, when a load starts, for the item and the
// owner that makes image cells. Sizes are in layout units.
class LayoutMediaLoader {
 public:
  // The media of one node of the applied layout: the source tried, its cell
  // and what the measurement knows of its size.
  struct MediaRecord {
    // A node of the applied layout (not owned).
    const vistrama_layout::Node* node = nullptr;
    std::vector<vistrama_layout::MediaSource> sources;
    // The measurement waits for this load.
    bool waitForLoad = false;
    // -1: no source tried yet.
    int sourceIndex = -1;
    bool loaded = false;
    std::shared_ptr<MediaCell> cell;
    // The node's frame in the last render pass.
    TSSize frameSize;
    // 0 x 0: no maximum.
    TSSize maxPixelSize;
    // The element showing the record in the current render, or null.
    VsLayoutMediaCell* element = nullptr;
    bool isTracker = false;
    // Measured with while the source has not loaded.
    TSSize knownSize;
  };

  // How the end of a cell's load turned out.
  enum LoadEnd {
    kNotAwaited,       // not a load of this loader (or no longer one)
    kTriedNextSource,  // failed; the next source is loading
    kLoadEnded,        // loaded, or failed with no source left
  };

  // The layer is not owned and outlives the loader. Tracker images load at
  // once only with load_tracker_images.
  LayoutMediaLoader(VsLayoutLayer* layer, bool load_tracker_images);
  // Posted reports of finished loads are dropped.
  ~LayoutMediaLoader() = default;
  LayoutMediaLoader(const LayoutMediaLoader&) = delete;
  LayoutMediaLoader& operator=(const LayoutMediaLoader&) = delete;

  // Makes the records of the layout's media nodes, keeping a surviving record
  // whose node asks for the same sources and maximum size and dropping the
  // other survivors, then starts the loads the measurement waits for.
  void Apply(const vistrama_layout::VsLayout& layout);
  // The computation is given up: records of nodes with an id survive (their
  // frame remembered, their element forgotten), the others are detached.
  void Cancel();
  // Detaches every cell and forgets every record.
  void Clear();

  // A cell this loader listens to ended its load. On kLoadEnded, *remeasure
  // says that a load the measurement did not wait for brought a size the
  // measured layout lacks.
  LoadEnd OnCellLoaded(MediaCell* cell, bool* remeasure);
  // The render pass drew node as element, framed at frame_size: the record
  // remembers both, tries its first source or shows what already loaded or
  // failed. True when it tried a first source, which changes the progress.
  bool ShowOn(const vistrama_layout::Node* node, VsLayoutMediaCell* element,
              const TSSize& frame_size, const TSSize& max_pixel_size);
  // The element is being deleted; records drawn by it forget it.
  void ForgetElement(const VsLayoutElement* element);

  // Starts the content of every cell.
  void ActivateCells();
  // Loads the tracker images again from their first source.
  void ReloadTrackerImages();
  // The sizes the measurement uses: a loaded cell's, else the one known
  // from the layout before.
  void SetImageSizes(vistrama_layout::RenderLayoutRequest* request) const;
  // One sample per record, for the load progress.
  std::vector<MediaProgressSample> ProgressSamples() const;

  // Awaited loads still under way.
  int pending_loads() const { return pendingLoads_; }
  // Some cell's load is under way.
  bool IsLoading() const { return !loadingMedia_.empty(); }
  bool HasInteractiveMedia() const;
  bool HasFailedMedia() const;
  std::vector<BitmapPtr> GetMediaBitmaps() const;

 private:
  // The tables' room, once the first layout comes.
  void ReserveTables();
  void RegisterMediaNodes(const vistrama_layout::Node* node);
  // Tries the record's next usable source; false when none is left (or a
  // tracker without force).
  bool LoadNextMediaSource(MediaRecord* record, bool force);
  // Takes the cell off the record's load: it no longer reports here.
  void DetachCell(MediaRecord* record);
  // A finished load (a cached picture) reports nothing by itself: its end is
  // posted, and dropped when the cell has been detached meanwhile.
  void PostLoaded(const std::shared_ptr<MediaCell>& cell);

  VsLayoutLayer* layer_;
  const bool loadTrackerImages_;
  // From the applied layout; what a Flash cell opens its links in.
  bool openFlashLinksInNewTab_ = true;
  bool tablesReserved_ = false;
  int pendingLoads_ = 0;
  std::unordered_map<const vistrama_layout::Node*, std::unique_ptr<MediaRecord>> media_;
  std::unordered_map<MediaCell*, MediaRecord*> loadingMedia_;
  std::unordered_map<std::string, std::unique_ptr<MediaRecord>> reusableMedia_;
  WeakPtrFactory<LayoutMediaLoader> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_MEDIA_LOADER_H_
