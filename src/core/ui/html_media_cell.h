// The media cell of a web page in a layout (the older engine build): the
// page is rendered by the platform, which subclasses the cell, draws the
// page's pixels over the bounds and carries the input the cell passes on
// (SendEvent). The layout layer makes cells through HtmlMediaCellFactory.
#ifndef VISTRAMA_CORE_UI_HTML_MEDIA_CELL_H_
#define VISTRAMA_CORE_UI_HTML_MEDIA_CELL_H_

#include <memory>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/focus_behavior.h"
#include "core/render/window_event.h"
#include "core/ui/media_cell.h"

namespace tesselo {

// Width and height are page pixels. The base is loaded from construction; a
// subclass may start it loading and settle it once with SetLoadState. Main
// thread only.
class HTMLMediaCell : public MediaCell {
 public:
  // A width or height of 0 (or below) becomes this.
  static constexpr int kDefaultWidth = 550;
  static constexpr int kDefaultHeight = 400;

  HTMLMediaCell(const string16& url, int width, int height);
  // The listener is forgotten first, so teardown calls none.
  ~HTMLMediaCell() override;

  int GetMediaType() override { return kMediaHtml; }
  string16 GetUrl() override { return url_; }
  LoadState GetLoadState() override { return loadState_; }
  bool HasProgress() override { return false; }
  // Page pixels.
  TSSize GetMediaSize() override;
  // Always null: the page is no bitmap.
  BitmapPtr GetBitmap() override { return nullptr; }
  bool IsInteractive() override { return interactive_; }
  // Hands one event to the page. Base: nothing.
  virtual void SendEvent(const WindowEvent& event);

  FocusBehavior* GetFocusBehavior() override { return focus_.get(); }
  // Base: nothing.
  void Draw(Window* window) override;
  // While interactive: sent, and handled; otherwise not handled.
  bool OnMouseDown(const WindowEvent& event) override;
  bool OnKeyDown(const WindowEvent& event) override;
  bool OnKeyUp(const WindowEvent& event) override;
  // While interactive: sent.
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  void OnMouseMove(const WindowEvent& event) override;
  // Base: nothing.
  void OnMouseLeave() override;

  int page_width() const { return width_; }
  int page_height() const { return height_; }
  void set_interactive(bool interactive) { interactive_ = interactive; }

 protected:
  // Accepted once after kLoading was set, and only with loaded or failed;
  // the listener hears it.
  void SetLoadState(LoadState state);
  // For a subclass whose page loads: only before any SetLoadState.
  void StartLoading() { loadState_ = kLoading; }

 private:
  const string16 url_;
  const int width_;
  const int height_;
  std::unique_ptr<ControlFocusBehavior> focus_;
  LoadState loadState_ = kLoaded;
  bool interactive_ = true;
};

// The platform's maker of HTML cells, installed by the build that shows
// pages. Main thread.
class HtmlMediaCellFactory : public InstalledService<HtmlMediaCellFactory> {
 public:
  // Makes no cells: the layout goes on with the node's next source.
  static HtmlMediaCellFactory* Fallback();

  virtual ~HtmlMediaCellFactory() = default;
  // A cell showing the page at `url`, asked at width x height pixels (0: the
  // default); null when none can be made.
  virtual std::shared_ptr<MediaCell> Create(const string16& url, int width, int height) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_HTML_MEDIA_CELL_H_
