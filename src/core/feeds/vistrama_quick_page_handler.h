// Rewrites pages by quick rules (placeholder: no rules yet).
#ifndef VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_PAGE_HANDLER_H_
#define VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_PAGE_HANDLER_H_

#include "core/feeds/web_page_handler.h"

namespace tesselo {

class VistramaQuickPageHandler : public WebPageHandler {};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_PAGE_HANDLER_H_
