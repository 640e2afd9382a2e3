// Serves local folder listings (placeholder: serves none yet).
#ifndef VISTRAMA_CORE_FEEDS_LOCAL_FILE_PAGE_HANDLER_H_
#define VISTRAMA_CORE_FEEDS_LOCAL_FILE_PAGE_HANDLER_H_

#include "core/feeds/web_page_handler.h"

namespace tesselo {

class LocalFilePageHandler : public WebPageHandler {};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_LOCAL_FILE_PAGE_HANDLER_H_
