/*
 * Makes a wall controller's delegate through the installed factory; without a factory, or when it
 * returns null, the do-nothing base takes its place.
 */
#include "core/feeds/content_item_ui_delegate.h"

#include "core/foundation/thread_check.h"

namespace tesselo {

std::unique_ptr<ContentItemUIDelegate> ContentItemUIDelegate::Create(UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (ContentItemUIDelegateFactory* factory = ContentItemUIDelegateFactory::Get()) {
    if (std::unique_ptr<ContentItemUIDelegate> delegate = factory->Create(controller)) {
      return delegate;
    }
  }
  return std::make_unique<ContentItemUIDelegate>();
}

}  // namespace tesselo
