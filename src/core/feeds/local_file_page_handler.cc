/*
 * Looks up the feed a page holds under the page's own URL, leaving the caller's pointer untouched
 * when there is no page or no feed.
 */
#include "core/feeds/local_file_page_handler.h"

#include "core/feeds/browser_page.h"
#include "core/feeds/content_feed.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

bool LocalFilePageHandler::GetPageFeed(BrowserPage* page, std::shared_ptr<ContentFeed>* feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page) return false;
  std::shared_ptr<ContentFeed> found = page->FindFeed(page->url());
  if (!found) return false;
  *feed = found;
  return true;
}

}  // namespace tesselo
