// Decides how a browser page becomes a feed: through a page-handler object of
// a site script, or through the engine's own page handlers. Placeholder: it
// serves no page yet.
#ifndef VISTRAMA_CORE_FEEDS_JAVASCRIPT_PAGE_HANDLER_H_
#define VISTRAMA_CORE_FEEDS_JAVASCRIPT_PAGE_HANDLER_H_

#include <memory>

#include "core/foundation/dom_node.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/render/geometry.h"

namespace tesselo {

class WebPage;

// Always held by shared pointer; main thread only.
class JavaScriptPageHandler : public sigslot::has_slots<>,
                              public std::enable_shared_from_this<JavaScriptPageHandler> {
 public:
  static std::shared_ptr<JavaScriptPageHandler> Create(const string16& page_url) {
    return std::shared_ptr<JavaScriptPageHandler>(new JavaScriptPageHandler);
  }

  void Attach(int page_id) {}
  // The page lets go of the handler; it no longer reaches the page.
  void Detach() {}

  void OnPageReady(WebPage* page) {}
  void NotifyPage(WebPage* page) {}
  void OnPageUnloaded(WebPage* page) {}
  bool GetFeedSpec(WebPage* page, string16* feed_url, int* source) { return false; }
  bool GetElementItem(WebPage* page, const DomNodePtr& element, string16* feed_url, int* source,
                      string16* item_id) {
    return false;
  }
  bool GetIconRect(WebPage* page, const DomNodePtr& element, TSRect* rect) { return false; }

 private:
  JavaScriptPageHandler() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_JAVASCRIPT_PAGE_HANDLER_H_
