// A record's load tries the node's sources in order and stops at the first
// cell that loads; a failed cell hands over to the next source, and a record
// without a usable source left stays failed. Tracker images wait for a
// reload unless the layer loads them at once.
//
// Invariants: every cell in loadingMedia_ belongs to a record of media_ and
// has the layer as its listener; pendingLoads_ counts the cells of
// loadingMedia_ whose record the measurement waits for; a detached cell has
// no listener and is in no table but its record's.
#include "core/layout/layer/layout_media_loader.h"

#include <utility>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/layout/layer/layout_layer_owner.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/layout/render_layout_request.h"
#include "core/layout/style_values.h"
#include "core/layout/text_nodes.h"
#include "core/layout/vs_layout.h"
#include "core/render/image_size.h"
#include "core/ui/flash_media_cell.h"
#include "core/ui/flash_media_cell_factory.h"
#include "core/ui/html_media_cell.h"

namespace tesselo {

namespace {

// The same count and, source by source, kind, URL and size; referers do not
// matter.
bool SameMediaSources(const std::vector<vistrama_layout::MediaSource>& a,
                      const std::vector<vistrama_layout::MediaSource>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].url != b[i].url || a[i].width != b[i].width ||
        a[i].height != b[i].height)
      return false;
  }
  return true;
}

// Every space separates, so doubled spaces give empty pieces.
std::vector<std::string> SplitAtSpaces(const std::string& text) {
  // Starts with one piece, so an empty text gives one empty piece. Four numbers with one doubled
  // space give five pieces, which the nine-part image code rejects.
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == ' ') {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  return pieces;
}

}  // namespace

LayoutMediaLoader::LayoutMediaLoader(VsLayoutLayer* layer, bool load_tracker_images)
    : layer_(layer), loadTrackerImages_(load_tracker_images) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

void LayoutMediaLoader::ReserveTables() {
  // Room for 100 entries each, made with the first layout: a wall keeps many
  // layers that never get one (no sheet, a failed request), and empty tables
  // hold no buckets.
  if (tablesReserved_) return;
  tablesReserved_ = true;
  media_.reserve(100);
  loadingMedia_.reserve(100);
  reusableMedia_.reserve(100);
}

// Registers the nodes of the new layout, which may take over records that Cancel set aside, then
// drops the records nobody took and starts the loads the measurement waits for. The other loads
// start in ShowOn.
void LayoutMediaLoader::Apply(const vistrama_layout::VsLayout& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ReserveTables();
  openFlashLinksInNewTab_ = layout.openFlashLinksInNewTab;
  RegisterMediaNodes(layout.root);
  for (const vistrama_layout::TextContainerNode* text_root : layout.textRoots)
    RegisterMediaNodes(text_root);
  // Only after the text roots are registered too, since any of their nodes may still claim a
  // record.
  for (auto& [id, record] : reusableMedia_) DetachCell(record.get());
  reusableMedia_.clear();
  for (auto& [node, record] : media_) {
    // A record taken over has its source index past -1 and goes on with the load it already has.
    // Cells that are ready at once report through a posted call, not from inside this loop.
    if (record->waitForLoad && record->sourceIndex == -1)
      LoadNextMediaSource(record.get(), loadTrackerImages_);
  }
}

void LayoutMediaLoader::RegisterMediaNodes(const vistrama_layout::Node* node) {
  if (!node) return;
  for (const vistrama_layout::Node* child : node->children_) RegisterMediaNodes(child);

  auto record = std::make_unique<MediaRecord>();
  record->node = node;
  // A node without sources gets a record as well; its first load attempt moves the index from -1
  // to 0, finds no source and makes no cell.
  node->GetMediaSources(&record->sources);
  // The safe rectangle gets no record, so it is neither loaded nor counted in the progress.
  if (!record->sources.empty() && record->sources.front().url == kSafeRectUrl) return;

  const float max_w = vistrama_layout::ParseLength(
      node->GetStyle("-vs-max-pixel-width", false, vistrama_layout::kDefaultValueToken), -1.0f);
  const float max_h = vistrama_layout::ParseLength(
      node->GetStyle("-vs-max-pixel-height", false, vistrama_layout::kDefaultValueToken), -1.0f);
  // The limits count only as a pair. With one missing, image loads fall back to GetMaxDecodeSize.
  if (max_w > 0.0f && max_h > 0.0f) record->maxPixelSize = TSSize{max_w, max_h};

  if (!node->id_.empty()) {
    auto old = reusableMedia_.find(node->id_);
    if (old != reusableMedia_.end()) {
      MediaRecord* previous = old->second.get();
      // With the same id, sources and limit, the whole record moves to the new node along with its
      // cell and load state, so the media is not fetched again.
      if (SameMediaSources(previous->sources, record->sources) &&
          previous->maxPixelSize == record->maxPixelSize) {
        std::unique_ptr<MediaRecord> kept = std::move(old->second);
        reusableMedia_.erase(old);
        kept->node = node;
        media_[node] = std::move(kept);
        return;
      }
      // The sources changed, but the old size still serves the measurement through SetImageSizes
      // until the new cell has loaded.
      if (previous->loaded && previous->cell) record->knownSize = previous->cell->GetMediaSize();
    }
  }

  record->waitForLoad = true;
  for (const vistrama_layout::MediaSource& source : record->sources) {
    if (source.kind == vistrama_layout::MediaSource::kKindFlash &&
        (source.width == -1 || source.height == -1))
      record->waitForLoad = false;
    // A page may never finish: it does not hold the layout back.
    if (source.kind == vistrama_layout::MediaSource::kKindHtml) record->waitForLoad = false;
  }
  record->isTracker = node->HasStyle("-vs-image-is-tracker");
  if (node->GetStyle("-vs-load-mode", false, vistrama_layout::kEmptyStyleValue) == "async")
    record->waitForLoad = false;
  media_[node] = std::move(record);
}

// Starts the next source that yields a cell and returns true; the outcome arrives later through
// the layer. Returns false for a tracker that is held back, whose index does not move, and when
// the sources are used up.
bool LayoutMediaLoader::LoadNextMediaSource(MediaRecord* record, bool force) {
  using vistrama_layout::MediaSource;
  if (record->isTracker && !force) return false;
  LayoutLayerOwner* owner = layer_->layout_owner();
  const std::shared_ptr<ContentItem>& item = layer_->item();
  const int count = static_cast<int>(record->sources.size());
  while (record->sourceIndex < count) {
    // With two sources the index goes from -1 to 0, 1 and then 2, where it stays: further calls do
    // not enter the loop until something resets it.
    ++record->sourceIndex;
    if (record->sourceIndex >= count) return false;
    const MediaSource& source = record->sources[record->sourceIndex];
    int width = source.width;
    int height = source.height;
    // One unknown side is enough to take both from the frame: a source of 300 by -1 in a frame of
    // 120.7 by 80 loads at 120 by 80. Without a frame both are -1, which rules out Flash and gives
    // a page 0 by 0.
    if (width == -1 || height == -1) {
      const bool framed = HasLayoutArea(record->frameSize);
      width = framed ? static_cast<int>(record->frameSize.w) : -1;
      height = framed ? static_cast<int>(record->frameSize.h) : -1;
    }
    const string16 url = Utf8ToUtf16(source.url);
    // Silences the previous cell so that a late report cannot touch this record. The cell itself
    // stays in the record until another replaces it, which is how a final failure remains visible.
    DetachCell(record);

    std::shared_ptr<MediaCell> cell;
    if (source.kind == MediaSource::kKindImage) {
      ToolkitOwner* cell_owner = owner ? owner->GetMediaCellOwner() : nullptr;
      if (!cell_owner) continue;
      string16 referer;
      // A dash leaves the referer empty; a source without one uses the URL of the item's feed.
      if (source.referer != "-") {
        if (!source.referer.empty()) {
          referer = Utf8ToUtf16(source.referer);
        } else if (item) {
          if (std::shared_ptr<ContentFeed> feed = item->GetFeed()) referer = feed->GetUrl();
        }
      }
      const TSSize max_size =
          HasLayoutArea(record->maxPixelSize) ? record->maxPixelSize : GetMaxDecodeSize();
      const int log_role = item ? item->kind_ : 0;
      if (record->node->HasStyle("-vs-9-grid")) {
        const std::vector<std::string> insets = SplitAtSpaces(
            record->node->GetStyle("-vs-9-grid", false, vistrama_layout::kEmptyStyleValue));
        // Anything but exactly four insets passes the source over and tries the next one.
        if (insets.size() != 4) continue;
        auto nine = std::make_shared<NinePartImageUrlMediaCell>(url, referer, max_size, log_role,
                                                                cell_owner);
        nine->SetInsets(vistrama_layout::ParseLength(insets[0], 0.0f),
                        vistrama_layout::ParseLength(insets[1], 0.0f),
                        vistrama_layout::ParseLength(insets[2], 0.0f),
                        vistrama_layout::ParseLength(insets[3], 0.0f));
        cell = std::move(nine);
      } else {
        cell = std::make_shared<ImageUrlMediaCell>(url, referer, max_size,
                                                   record->node->HasStyle("-vs-image-is-tracker"),
                                                   log_role, cell_owner);
      }
    } else if (source.kind == MediaSource::kKindFlash && width > 0 && height > 0) {
      const bool transparent = record->element && record->element->transparent_;
      cell =
          FlashMediaCellFactory::Get()->Create(owner ? owner->GetMediaCellOwner() : nullptr, url,
                                               width, height, transparent, openFlashLinksInNewTab_);
      if (!cell) continue;
    } else if (source.kind == MediaSource::kKindHtml) {
      cell =
          HtmlMediaCellFactory::Get()->Create(url, width > 0 ? width : 0, height > 0 ? height : 0);
      if (!cell) continue;
    } else {
      continue;
    }

    record->cell = cell;
    // Entered and counted before the listener is set, so that a report finds its record.
    loadingMedia_[cell.get()] = record;
    if (record->waitForLoad) ++pendingLoads_;
    cell->set_listener(layer_);
    // A cell that is already finished, loaded or failed, is reported by a posted task, so that the
    // callers' loops over the tables end first.
    if (cell->GetLoadState() != MediaCell::kLoading) PostLoaded(cell);
    return true;
  }
  return false;
}

void LayoutMediaLoader::PostLoaded(const std::shared_ptr<MediaCell>& cell) {
  // The task holds the cell alive until it runs and is dropped if the loader is gone. A cell
  // detached in the meantime has lost its listener and is ignored.
  PostToMain(weakFactory_.GetWeakPtr(), [cell](LayoutMediaLoader& loader) {
    if (cell->listener() != loader.layer_) return;
    loader.layer_->OnMediaCellLoaded(cell.get());
  });
}

void LayoutMediaLoader::DetachCell(MediaRecord* record) {
  if (!record->cell) return;
  record->cell->set_listener(nullptr);
  // A load still under way no longer counts: it reports nowhere now.
  if (loadingMedia_.erase(record->cell.get()) > 0 && record->waitForLoad) --pendingLoads_;
}

// Sets the records of nodes with an id aside for the next Apply, with their loads still running;
// those without an id cannot be matched again and are detached.
void LayoutMediaLoader::Cancel() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (auto& [node, record] : media_) {
    if (node->id_.empty()) {
      DetachCell(record.get());
      continue;
    }
    // Read before the element is forgotten: a later load without a size of its own uses this frame
    // until ShowOn sets a new one.
    record->frameSize = record->element ? record->element->GetBounds().size : TSSize();
    record->element = nullptr;
    reusableMedia_[node->id_] = std::move(record);
  }
  media_.clear();
  openFlashLinksInNewTab_ = true;
}

// Unlike Cancel, keeps nothing for reuse. Cells are detached before their records go, so none
// reports to the layer afterwards.
void LayoutMediaLoader::Clear() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (auto& [node, record] : media_) DetachCell(record.get());
  for (auto& [id, record] : reusableMedia_) DetachCell(record.get());
  media_.clear();
  reusableMedia_.clear();
  loadingMedia_.clear();
  pendingLoads_ = 0;
  openFlashLinksInNewTab_ = true;
}

LayoutMediaLoader::LoadEnd LayoutMediaLoader::OnCellLoaded(MediaCell* cell, bool* remeasure) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  *remeasure = false;
  auto loading = loadingMedia_.find(cell);
  if (loading == loadingMedia_.end()) return kNotAwaited;
  MediaRecord* record = loading->second;
  // Taken off the table and the count before the next source is tried, which adds its own cell:
  // with one pending load, a failure gives 0 and the next source 1 again.
  loadingMedia_.erase(loading);
  if (record->waitForLoad) --pendingLoads_;

  if (cell->GetLoadState() == MediaCell::kLoaded) {
    record->loaded = true;
    if (record->element) record->element->SetMediaCell(record->cell);
    // Also without an element: a load that ends while the measured layout
    // waits to be shown was not measured with its size either.
    const vistrama_layout::MediaSource& source = record->sources[record->sourceIndex];
    // The layout was measured without waiting for this media and without a size from its source,
    // so its real size may change the result.
    if (!record->waitForLoad && (source.width == -1 || source.height == -1)) *remeasure = true;
    return kLoadEnded;
  }
  if (LoadNextMediaSource(record, loadTrackerImages_)) return kTriedNextSource;
  if (record->element) record->element->SetLoadFailed(true);
  return kLoadEnded;
}

// Ties a record to the element that shows it. Returns true when the first load attempt was made
// here, even if it gave no cell, and false when there is no record or a source was tried before.
bool LayoutMediaLoader::ShowOn(const vistrama_layout::Node* node, VsLayoutMediaCell* element,
                               const TSSize& frame_size, const TSSize& max_pixel_size) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto found = media_.find(node);
  if (found == media_.end()) return false;
  MediaRecord* record = found->second.get();
  // Frame, element and limit are set before the load below, which reads them for the size, the
  // transparency and the decoding limit.
  record->frameSize = frame_size;
  record->element = element;
  record->maxPixelSize = max_pixel_size;
  if (record->sourceIndex == -1) {
    LoadNextMediaSource(record, loadTrackerImages_);
    return true;
  }
  // A cell still loading is not handed over here; OnCellLoaded passes it to the element when it is
  // done.
  if (record->loaded) {
    element->SetMediaCell(record->cell);
  } else if (record->cell && record->cell->GetLoadState() == MediaCell::kFailed) {
    element->SetLoadFailed(true);
  }
  return false;
}

// Needed before an element goes away, since a finished load would otherwise be handed to it. The
// load goes on, and records set aside by Cancel have no element any more.
void LayoutMediaLoader::ForgetElement(const VsLayoutElement* element) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (auto& [node, record] : media_) {
    if (record->element == element) record->element = nullptr;
  }
}

void LayoutMediaLoader::ActivateCells() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (auto& [node, record] : media_) {
    if (record->cell) record->cell->Activate();
  }
}

void LayoutMediaLoader::ReloadTrackerImages() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (auto& [node, record] : media_) {
    if (!record->isTracker) continue;
    // Back to the first source, and forced, so that trackers load even if the layer holds them
    // back. A load still running is detached and counted off on the way.
    record->sourceIndex = -1;
    record->loaded = false;
    LoadNextMediaSource(record.get(), true);
  }
}

void LayoutMediaLoader::SetImageSizes(vistrama_layout::RenderLayoutRequest* request) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (const auto& [node, record] : media_) {
    // The size of the loaded cell comes first, then the one remembered from an earlier record with
    // the same id. Nodes with neither are not passed to the request.
    if (record->loaded && record->cell) {
      request->SetImageSize(node, record->cell->GetMediaSize());
    } else if (HasLayoutArea(record->knownSize)) {
      request->SetImageSize(node, record->knownSize);
    }
  }
}

std::vector<MediaProgressSample> LayoutMediaLoader::ProgressSamples() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<MediaProgressSample> samples;
  samples.reserve(media_.size());
  for (const auto& [node, record] : media_) {
    MediaProgressSample sample;
    sample.hasCell = record->cell != nullptr;
    // Tells a record still to be tried, which makes the progress undetermined, from one whose
    // sources gave no cell, which is left out of it.
    sample.neverTried = record->sourceIndex == -1;
    if (record->cell) {
      sample.loading = record->cell->GetLoadState() == MediaCell::kLoading;
      sample.reportsProgress = record->cell->HasProgress();
      sample.totalBytes = record->cell->GetBytesTotal();
      sample.loadedBytes = record->cell->GetBytesLoaded();
    }
    samples.push_back(sample);
  }
  return samples;
}

bool LayoutMediaLoader::HasInteractiveMedia() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (const auto& [node, record] : media_) {
    if (record->cell && record->cell->IsInteractive()) return true;
  }
  return false;
}

bool LayoutMediaLoader::HasFailedMedia() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (const auto& [node, record] : media_) {
    // Finds records whose last cell failed, since that cell stays in place. A record whose sources
    // never gave a cell does not count.
    if (record->cell && record->cell->GetLoadState() == MediaCell::kFailed) return true;
  }
  return false;
}

std::vector<BitmapPtr> LayoutMediaLoader::GetMediaBitmaps() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<BitmapPtr> bitmaps;
  for (const auto& [node, record] : media_) {
    if (!record->cell) continue;
    // Cells without a bitmap are left out, so positions in the result do not match nodes.
    if (BitmapPtr bitmap = record->cell->GetBitmap()) bitmaps.push_back(std::move(bitmap));
  }
  return bitmaps;
}

}  // namespace tesselo
