#include "host/viewer/viewer_wall.h"

#include "core/feeds/content_feed.h"
#include "core/layout/layer/vs_layout_layer.h"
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
  return main != nullptr ? main->content_.GetWallLayer() : nullptr;
}

// A cell in the wall's load window: it holds its layout layer.
bool IsInView(const WallCell& cell) { return cell.layout_layer() != nullptr; }

bool IsLayoutDone(const WallCell& cell) {
  const VsLayoutLayer::Phase phase = cell.layout_layer()->phase();
  return phase == VsLayoutLayer::kPhaseIdle || phase == VsLayoutLayer::kPhaseFailed;
}

}  // namespace

bool ViewerWallProbe::IsSettled() const {
  const ContentFeedPtr& feed = controller_->GetFeedController()->GetFeed();
  if (feed == nullptr || feed->IsLoading()) return false;
  Window* window = controller_->GetWindow();
  if (window == nullptr || window->NeedsRedraw()) return false;
  WallLayer* wall = GetWall(controller_);
  if (wall == nullptr) return false;
  for (const auto& cell : wall->cells()) {
    if (IsInView(*cell) && !IsLayoutDone(*cell)) return false;
  }
  return true;
}

bool ViewerWallProbe::FeedFailed() const {
  const ContentFeedPtr& feed = controller_->GetFeedController()->GetFeed();
  return feed == nullptr || (!feed->IsLoading() && feed->items().empty());
}

ViewerWallProbe::Counts ViewerWallProbe::CountThumbnails() const {
  Counts counts;
  WallLayer* wall = GetWall(controller_);
  if (wall == nullptr) return counts;
  for (const auto& cell : wall->cells()) {
    if (!IsInView(*cell)) continue;
    ++counts.visible;
    if (cell->thumbnail() != nullptr) ++counts.loaded;
  }
  return counts;
}

}  // namespace tesselo
