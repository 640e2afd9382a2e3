// What the viewer watches on the wall to know when a picture of it is
// complete: the feed done loading, the visible cells' thumbnails and layouts
// done, no redraw asked.
#ifndef VISTRAMA_HOST_VIEWER_VIEWER_WALL_H_
#define VISTRAMA_HOST_VIEWER_VIEWER_WALL_H_

#include <string>

#include "core/feeds/content_feed.h"

namespace tesselo {

class UIController;

// The line the viewer prints for a source with nothing to show, by the
// feed's load error: "HTTP 404 from URL", "not a feed: URL", "cannot connect
// to HOST" (the feed URL's host and port), or "no pictures in SOURCE".
// `shown` is the source as the user gave it (URL or folder).
std::string DescribeEmptySource(const FeedLoadError& error, const string16& feed_url,
                                const std::string& shown);

// Main thread only. The controller (not owned) outlives the probe.
class ViewerWallProbe {
 public:
  struct Counts {
    int loaded = 0;   // visible cells showing their thumbnail
    int visible = 0;  // cells in view
  };

  explicit ViewerWallProbe(UIController* controller) : controller_(controller) {}

  // The feed loads nothing; each visible cell's thumbnail has loaded or
  // failed and its layout layer has failed or is idle with its pictures
  // loaded and its size still; the window asks for no redraw but the
  // performance overlay's.
  bool IsSettled() const;
  // The feed loads nothing and has no items: unreachable, an HTTP error, not
  // a feed, an empty folder.
  bool FeedFailed() const;
  // DescribeEmptySource for the controller's feed.
  std::string DescribeFailure(const std::string& shown) const;
  Counts CountThumbnails() const;

 private:
  UIController* controller_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_VIEWER_VIEWER_WALL_H_
