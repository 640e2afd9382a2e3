// The browser side's loader of pages of the engine's own: script feeds and
// property groups named by a URL that no open page serves are answered by a
// page loaded for that URL. The host installs the implementation.
#ifndef VISTRAMA_CORE_FEEDS_PAGE_LOADER_H_
#define VISTRAMA_CORE_FEEDS_PAGE_LOADER_H_

#include <functional>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

class BrowserPage;

// Without one installed, page loads never complete. Main thread only.
class PageLoader : public InstalledService<PageLoader> {
 public:
  using PageCallback = std::function<void(BrowserPage* page)>;

  // False when the loader refuses `url`; otherwise it calls `ready` once,
  // with the page when its document is ready (null when the load failed),
  // and keeps the load under that page's id until released.
  virtual bool Load(const string16& url, PageCallback ready) = 0;
  // The load made for the live page `page_id` is no longer needed.
  virtual void Release(int page_id) = 0;

 protected:
  ~PageLoader() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_PAGE_LOADER_H_
