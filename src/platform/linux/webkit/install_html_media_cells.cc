/*
 * Turns on HTML media in the layout library and installs a factory whose cells are WebKit pages,
 * once the environment variables for GTK and WebKit are in place.
 */
#include "platform/linux/webkit/install_html_media_cells.h"

#include "core/layout/layout_parser.h"
#include "core/ui/html_media_cell.h"
#include "platform/linux/webkit/html_media_cell_webkit.h"
#include "platform/linux/webkit/webkit_window.h"

namespace tesselo {

namespace {

class WebKitHtmlMediaCellFactory final : public HtmlMediaCellFactory {
 public:
  std::shared_ptr<MediaCell> Create(const string16& url, int width, int height) override {
    return HTMLMediaCellWebKit::Create(url, width, height);
  }
};

}  // namespace

void InstallHtmlMediaCells() {
  // Static because Install is given its address and cells are made after this call has returned.
  static WebKitHtmlMediaCellFactory factory;
  PrepareWebKitEnvironment();
  vistrama_layout::SetHtmlMediaEnabled(true);
  HtmlMediaCellFactory::Install(&factory);
}

}  // namespace tesselo
