#include "core/ui/screen/feed_controller.h"

#include "common/proto/FargroveInterface.pb.h"
#include "core/render/stats_log.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

FeedController* FeedController::Create(UIController* controller) {
  if (controller == nullptr) return nullptr;
  return new FeedController(controller);
}

FeedController::FeedController(UIController* controller)
    : controller_(controller), uiDelegate_(std::make_unique<ContentItemUIDelegate>()) {}

FeedController::~FeedController() { SetFeed(nullptr); }

void FeedController::SetFeed(const ContentFeedPtr& feed) {
  if (feed_ != nullptr) feed_->uiDelegate_ = nullptr;
  feed_ = feed;
  selectedItem_ = nullptr;
  if (feed_ != nullptr) feed_->uiDelegate_ = uiDelegate_.get();
}

void FeedController::SetLinkedFeed(const ContentFeedPtr& feed) {
  if (feed == nullptr || !controller_->IsWindowOpen()) return;
  if (feed_ != nullptr && feed_->GetUrl() == feed->GetUrl() && feed_->source() == feed->source()) {
    return;
  }
  StatsLog* log = controller_->GetStatsLog();
  log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndContextualPivot);
  log->SetStartFeedMode(UserActivityLog_StartFeedEvent_StartFeedMode_kStartContextualPivot);
  SetFeed(feed);
}

void FeedController::SetFeedSpec(const string16& spec, const string16& origin) {
  lastFeedSpec_ = spec;
  lastFeedSpecOrigin_ = origin;
}

void FeedController::SetPendingItemGuid(const string16& guid, bool) { pendingItemGuid_ = guid; }

}  // namespace tesselo
