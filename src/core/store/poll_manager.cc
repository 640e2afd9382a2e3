#include "core/store/poll_manager.h"

namespace tesselo {

PollManager* PollManager::Instance() {
  static PollManager* const instance = new PollManager();
  return instance;
}

}  // namespace tesselo
