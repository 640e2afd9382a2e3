// The process-wide host object: what the page objects and page handlers need
// of it. Only the page-loading seam is here so far; the launch button and the
// browser-side script component come with the host.
#ifndef VISTRAMA_HOST_GECKO_PLUGIN_H_
#define VISTRAMA_HOST_GECKO_PLUGIN_H_

#include <functional>
#include <map>

#include "core/foundation/string16.h"

namespace tesselo {

class WebPage;

// Main thread only.
class Plugin {
 public:
  using PageCallback = std::function<void(WebPage*)>;
  // The browser side's loader of pages of the engine's own: it answers false
  // when it refuses the URL; otherwise it calls `ready` once, with the page
  // when its document is ready (or null when the load failed), and remembers
  // the load under that page's id until released.
  struct PageLoader {
    std::function<bool(const string16& url, PageCallback ready)> load;
    std::function<void(int page_id)> release;
  };

  static Plugin* Instance();

  // Installed by the host; without one page loads never complete.
  void SetPageLoader(PageLoader loader) { loader_ = std::move(loader); }

  // Hides the launch button when it stands over `page`. Nothing to hide yet.
  void HideLaunchButton(WebPage* page) {}
  // Loads `url` in a page of its own and calls `callback` once with it, or at
  // once with null when the loader refuses.
  void LoadUrlInPage(const string16& url, const PageCallback& callback);
  // Releases the loads made for the page `page_id`, when that page lives.
  void OnWebPageCreated(int page_id);

 private:
  Plugin() = default;

  PageLoader loader_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_PLUGIN_H_
