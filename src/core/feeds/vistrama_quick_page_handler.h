// Finds the quick-rules documents a page links to and makes a feed of the
// page's own images rewritten by those rules.
#ifndef VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_PAGE_HANDLER_H_
#define VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_PAGE_HANDLER_H_

#include <memory>

#include "core/feeds/scanning_page_handler.h"

namespace tesselo {

// The link type of a quick-rules document.
extern const char16 kQuickRulesLinkType[];  // "application/x-vistrama-quick"

// Main thread only.
class VistramaQuickPageHandler : public ScanningPageHandler {
 public:
  class VistramaQuickContext : public IndexedContext {};

  VistramaQuickPageHandler();

  void ScanPage(BrowserPage* page) override;
  bool GetPageFeed(BrowserPage* page, std::shared_ptr<ContentFeed>* feed) override;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_PAGE_HANDLER_H_
