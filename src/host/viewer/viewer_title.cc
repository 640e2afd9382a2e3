/*
 * Follows the controller's feed events and puts the feed's title, or the fallback
 * ViewerWindowTitle picks, on the X11 window.
 */
#include "host/viewer/viewer_title.h"

#include <utility>

#include "core/feeds/content_feed.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/ui/screen/ui_controller.h"
#include "platform/linux/window_x11.h"

namespace tesselo {

ViewerTitleKeeper::ViewerTitleKeeper(UIController* controller, WindowX11* window,
                                     std::string source_url, ViewerSource source)
    : window_(window), sourceUrl_(std::move(source_url)), source_(std::move(source)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FeedController* feeds = controller->GetFeedController();
  feeds->feedEvent_.connect(this, &ViewerTitleKeeper::OnFeedEvent);
  // Run once by hand, since a feed set before the connection would otherwise not reach the
  // window's title until its next event.
  OnFeedEvent(feeds, FeedController::kFeedChanged);
}

void ViewerTitleKeeper::OnFeedEvent(FeedController* feeds, FeedController::FeedEvent event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Selecting an item changes none of the title's inputs.
  if (event == FeedController::kSelectedItemChanged) return;
  const ContentFeedPtr& feed = feeds->GetFeed();
  const std::string title =
      Utf16ToUtf8(ViewerWindowTitle(feed ? feed->title_ : string16(), sourceUrl_, source_));
  if (title != window_->title()) window_->SetTitle(title);
}

}  // namespace tesselo
