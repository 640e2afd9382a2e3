// The HTML media cell on WebKitGTK: the page loads at once in a WebKitWindow
// of 1024 x 768 pixels, whatever size the layout asks, and is drawn over the
// cell's bounds from the window's surface. Input that reaches the cell
// starts the mouse capture (HtmlMouseCapture), which routes the mouse to the
// page while it stays on the cell.
#ifndef VISTRAMA_PLATFORM_LINUX_WEBKIT_HTML_MEDIA_CELL_WEBKIT_H_
#define VISTRAMA_PLATFORM_LINUX_WEBKIT_HTML_MEDIA_CELL_WEBKIT_H_

#include <cstdint>
#include <memory>

#include "core/foundation/weak_ptr.h"
#include "core/ui/html_media_cell.h"

namespace tesselo {

class WebKitWindow;

// Load state: loading until the page's load ends (failed for a URL that is
// not http or https, with no page made). Texture: one rectangle texture in
// the window the cell first draws into, defined whole from the surface when
// the surface's address is new and replaced whole when the page repainted
// since the last draw. Main thread only.
class HTMLMediaCellWebKit final : public HTMLMediaCell {
 public:
  static constexpr int kPageWidth = 1024;
  static constexpr int kPageHeight = 768;

  // A cell for `url` (width and height are not used); null when GTK cannot
  // start or GLib's main context cannot be merged into the main loop.
  static std::shared_ptr<MediaCell> Create(const string16& url, int width, int height);
  // Stops a capture this cell holds, then destroys the page window.
  ~HTMLMediaCellWebKit() override;

  // Starts the mouse capture with this cell as target (nothing while one
  // runs); a mouse event that started it is handed to the page as well.
  // While this cell holds the capture, keys go to the page.
  void SendEvent(const WindowEvent& event) override;
  void Draw(Window* window) override;

  // Null for a refused URL.
  WebKitWindow* page() const { return page_.get(); }
  // The surface address of the last full definition (tests).
  const uint8_t* uploaded_address() const { return uploadedAddress_; }

 private:
  explicit HTMLMediaCellWebKit(const string16& url);

  std::unique_ptr<WebKitWindow> page_;
  unsigned int texture_ = 0;
  WeakPtr<Window> textureWindow_;
  const uint8_t* uploadedAddress_ = nullptr;
  WeakPtrFactory<HTMLMediaCellWebKit> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_WEBKIT_HTML_MEDIA_CELL_WEBKIT_H_
