// Finds feed links on pages (placeholder: finds none yet).
#ifndef VISTRAMA_CORE_FEEDS_RSS_PAGE_HANDLER_H_
#define VISTRAMA_CORE_FEEDS_RSS_PAGE_HANDLER_H_

#include "core/feeds/web_page_handler.h"

namespace tesselo {

class RssPageHandler : public WebPageHandler {};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_RSS_PAGE_HANDLER_H_
