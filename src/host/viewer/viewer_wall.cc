/*
 * Judges from the live wall whether a picture of it would be complete, and words the failure when
 * there is nothing to show. ViewerWallProbe keeps no state but the controller pointer: each call
 * looks up what it needs afresh, so answers can change between calls. IsSettled and
 * CountThumbnails visit the same visible band through ForVisibleCells, while DescribeFailure
 * passes the feed's load error to DescribeEmptySource.
 */
#include "host/viewer/viewer_wall.h"

#include <algorithm>

#include "core/feeds/content_feed.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/utf.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/bitmap.h"
#include "core/render/window.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

namespace {

WallLayer* GetWall(UIController* controller) {
  MainLayer* main = controller->GetMainLayer();
  return main != nullptr ? main->content().GetWallLayer() : nullptr;
}

// The cells of the wall's visible band.
template <class Visit>
void ForVisibleCells(const WallLayer& wall, Visit visit) {
  // The band is clamped to the cells there are, its end exclusive: with 10 cells, a band from -2
  // to 12 visits 0 to 9.
  const auto& cells = wall.cells();
  const int end = std::min<int>(wall.end_visible(), static_cast<int>(cells.size()));
  for (int i = std::max(0, wall.first_visible()); i < end; ++i) visit(*cells[i]);
}

// A shown layout may still wait for its pictures, which load on other
// threads: one without a declared size is measured again when it arrives.
bool IsLayoutDone(const WallCell& cell) {
  // A cell with no layout layer, or a failed one, counts as done so that it cannot hold up
  // IsSettled.
  const VsLayoutLayer* layer = cell.layout_layer();
  if (layer == nullptr || layer->phase() == VsLayoutLayer::kPhaseFailed) return true;
  return layer->phase() == VsLayoutLayer::kPhaseIdle && !layer->IsLoadingMedia() &&
         !layer->IsResizing();
}

}  // namespace

// A missing feed, window or wall means not settled. With no cell in view `done` stays true, so a
// wall can settle empty; FeedFailed is the test for a feed without items.
bool ViewerWallProbe::IsSettled() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const ContentFeedPtr& feed = controller_->GetFeedController()->GetFeed();
  if (feed == nullptr || feed->IsLoading()) return false;
  Window* window = controller_->GetWindow();
  WallLayer* wall = GetWall(controller_);
  if (window == nullptr || wall == nullptr || window->NeedsContentRedraw()) return false;
  // A loaded or failed thumbnail is kept by the cell: a failed one as the
  // missing-image picture.
  bool done = true;
  ForVisibleCells(*wall, [&done](const WallCell& cell) {
    done = done && cell.thumbnail() != nullptr && IsLayoutDone(cell);
  });
  return done;
}

std::string DescribeEmptySource(const FeedLoadError& error, const string16& feed_url,
                                const std::string& shown) {
  switch (error.kind) {
    case FeedLoadError::kNoConnection: {
      string16 host;
      uint32_t port = 0;
      // A port of 0 is left out: host "localhost" gives "localhost:8080" with port 8080 and
      // "localhost" with 0. When both are missing, `shown` stands in.
      ParsedUrl(feed_url).ParseAuthority(nullptr, &host, &port);
      std::string where = Utf16ToUtf8(host);
      if (port != 0) where += ":" + std::to_string(port);
      return "cannot connect to " + (where.empty() ? shown : where);
    }
    case FeedLoadError::kHttpStatus:
      return "HTTP " + std::to_string(error.httpStatus) + " from " + shown;
    case FeedLoadError::kNotAFeed:
      return "not a feed: " + shown;
    default:
      return "no pictures in " + shown;
  }
}

std::string ViewerWallProbe::DescribeFailure(const std::string& shown) const {
  const ContentFeedPtr& feed = controller_->GetFeedController()->GetFeed();
  if (feed == nullptr) return DescribeEmptySource(FeedLoadError(), string16(), shown);
  return DescribeEmptySource(feed->load_error(), feed->GetUrl(), shown);
}

// A null feed counts as failed here, while IsSettled just answers false for it. Items are looked
// at only once loading has ended, since a feed still loading may yet gain some.
bool ViewerWallProbe::FeedFailed() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const ContentFeedPtr& feed = controller_->GetFeedController()->GetFeed();
  return feed == nullptr || (!feed->IsLoading() && feed->items().empty());
}

ViewerWallProbe::Counts ViewerWallProbe::CountThumbnails() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Counts counts;
  WallLayer* wall = GetWall(controller_);
  if (wall == nullptr) return counts;
  // A failed thumbnail counts as visible but not as loaded, so the two numbers can differ even on
  // a settled wall.
  ForVisibleCells(*wall, [&counts](const WallCell& cell) {
    ++counts.visible;
    if (cell.thumbnail() != nullptr && cell.thumbnail()->state() == Bitmap::kStateLoaded) {
      ++counts.loaded;
    }
  });
  return counts;
}

}  // namespace tesselo
