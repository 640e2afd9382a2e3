/*
 * Ends sessions by raising one shared number: a token is current while the number it was issued
 * with still matches, and no longer once its counter is gone.
 */
#include "core/foundation/post_reply.h"

#include "core/foundation/thread_check.h"

namespace tesselo {

bool SessionToken::IsCurrent() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::shared_ptr<const uint64_t> counter = counter_.lock();
  return counter != nullptr && *counter == number_;
}

SessionCounter::SessionCounter() : number_(std::make_shared<uint64_t>(1)) {}

SessionToken SessionCounter::Current() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return SessionToken(number_, *number_);
}

void SessionCounter::EndSession() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ++*number_;
}

}  // namespace tesselo
