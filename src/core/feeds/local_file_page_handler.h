// Answers, for a page that shows a local folder, the folder feed the page
// holds under its own URL. It scans nothing and knows no images.
#ifndef VISTRAMA_CORE_FEEDS_LOCAL_FILE_PAGE_HANDLER_H_
#define VISTRAMA_CORE_FEEDS_LOCAL_FILE_PAGE_HANDLER_H_

#include <memory>

#include "core/feeds/web_page_handler.h"

namespace tesselo {

class LocalFilePageHandler : public WebPageHandler {
 public:
  bool GetPageFeed(BrowserPage* page, std::shared_ptr<ContentFeed>* feed) override;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_LOCAL_FILE_PAGE_HANDLER_H_
