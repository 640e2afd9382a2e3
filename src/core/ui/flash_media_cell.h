// The media cell of a Flash movie node. The movie runs in the helper
// process; a subclass binds the cell to one instance there, writes each
// frame it renders into the cell's frame bitmap and carries the input the
// cell passes on (SendEvent).
#ifndef VISTRAMA_CORE_UI_FLASH_MEDIA_CELL_H_
#define VISTRAMA_CORE_UI_FLASH_MEDIA_CELL_H_

#include <memory>

#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/focus_behavior.h"
#include "core/render/window_event.h"
#include "core/ui/media_cell.h"

namespace tesselo {

// Load state: loading from construction until the first accepted
// SetLoadState, then loaded or failed for good. The frame bitmap lives as
// long as the cell and is fully transparent until the first frame, so the
// cell is invisible and hit nowhere until then. Layer geometry in the
// cell's own units; movie points in movie pixels. Main thread only.
class FlashMediaCell : public MediaCell {
 public:
  // A width or height of 0 (or below) becomes this.
  static constexpr int kDefaultWidth = 550;
  static constexpr int kDefaultHeight = 400;

  FlashMediaCell(const string16& url, int width, int height, bool transparent);
  // The listener is forgotten first, so teardown calls none.
  ~FlashMediaCell() override;

  int GetMediaType() override { return kMediaFlash; }
  string16 GetUrl() override { return url_; }
  LoadState GetLoadState() override { return loadState_; }
  // Movie pixels.
  TSSize GetMediaSize() override;
  // The frame bitmap; null only when its pixels could not be allocated.
  BitmapPtr GetBitmap() override { return frame_; }
  bool IsInteractive() override { return true; }
  // Hands one event to the movie.
  virtual void SendEvent(const WindowEvent& event) = 0;

  // Accepted once, and only with loaded or failed; the listener hears it.
  void SetLoadState(LoadState state);
  // A window point (camera units) in movie pixels: through the layer's own
  // coordinates, scaled from the bounds to the movie size when the bounds
  // have an area.
  TSPoint ToMoviePoint(const TSPoint& window_point);

  // Hit where the frame's pixel under the point is not fully transparent.
  bool ContainsPoint(const TSPoint& local) override;
  FocusBehavior* GetFocusBehavior() override { return focus_.get(); }
  void Draw(Window* window) override;
  // Takes the keyboard focus; the secondary button is not sent.
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  void OnMouseMove(const WindowEvent& event) override;
  // The movie sees the mouse move away, to (-1, -1).
  void OnMouseLeave() override;
  bool AcceptFocus() override;
  bool ResignFocus() override;
  // In interactive mode keys belong to the movie alone; otherwise the
  // navigation keys go on to the window as well.
  bool OnKeyDown(const WindowEvent& event) override;
  bool OnKeyUp(const WindowEvent& event) override;

  bool transparent() const { return transparent_; }
  int movie_width() const { return movieWidth_; }
  int movie_height() const { return movieHeight_; }

 protected:
  string16 url_;
  int movieWidth_;
  int movieHeight_;
  BitmapPtr frame_;
  bool transparent_;
  std::unique_ptr<ControlFocusBehavior> focus_;
  LoadState loadState_ = kLoading;

 private:
  // Sent, then whether the window treats it as handled.
  bool PassKey(const WindowEvent& event);
  // A synthesised event of `type`, every other field cleared.
  static WindowEvent MakeEvent(int type);
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_FLASH_MEDIA_CELL_H_
