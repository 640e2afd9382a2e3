// Keeps the viewer's X11 window titled after what it shows.
#ifndef VISTRAMA_HOST_VIEWER_VIEWER_TITLE_H_
#define VISTRAMA_HOST_VIEWER_VIEWER_TITLE_H_

#include <string>

#include "core/foundation/sigslot.h"
#include "core/ui/screen/feed_controller.h"
#include "host/viewer/viewer_options.h"

namespace tesselo {

class UIController;
class WindowX11;

// Retitles `window` (ViewerWindowTitle) when the controller's feed changes,
// is redirected or updates. Main thread only; the controller and the window
// (not owned) outlive it.
class ViewerTitleKeeper : public sigslot::has_slots<> {
 public:
  ViewerTitleKeeper(UIController* controller, WindowX11* window, std::string source_url,
                    ViewerSource source);

 private:
  void OnFeedEvent(FeedController* feeds, FeedController::FeedEvent event);

  WindowX11* window_;
  const std::string sourceUrl_;
  const ViewerSource source_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_VIEWER_VIEWER_TITLE_H_
