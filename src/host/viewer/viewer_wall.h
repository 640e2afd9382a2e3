// What the viewer watches on the wall to know when a picture of it is
// complete: the feed done loading, the visible cells' thumbnails and layouts
// done, no redraw asked.
#ifndef VISTRAMA_HOST_VIEWER_VIEWER_WALL_H_
#define VISTRAMA_HOST_VIEWER_VIEWER_WALL_H_

namespace tesselo {

class UIController;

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
  Counts CountThumbnails() const;

 private:
  UIController* controller_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_VIEWER_VIEWER_WALL_H_
