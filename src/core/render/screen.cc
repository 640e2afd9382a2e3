/*
 * Serves display queries from a list that Set replaces as a whole, under one mutex. The getters
 * return copies, so a Screen a caller holds keeps its values after a later Set.
 */
#include "core/render/screen.h"

#include <algorithm>
#include <utility>

namespace tesselo {

// Built once on first use and never deleted, so the pointer stays valid until the process ends.
Screens* Screens::Fallback() {
  static FixedScreens* const none = new FixedScreens;
  return none;
}

FixedScreens::FixedScreens(std::vector<FixedScreen> screens, size_t under_mouse) {
  Set(std::move(screens), under_mouse);
}

void FixedScreens::Set(std::vector<FixedScreen> screens, size_t under_mouse) {
  std::lock_guard<std::mutex> lock(mutex_);
  screens_ = std::move(screens);
  // Index 5 with two screens becomes 1. The empty case is separate because size() - 1 would wrap
  // around.
  underMouse_ = screens_.empty() ? 0 : std::min(under_mouse, screens_.size() - 1);
}

std::shared_ptr<Screen> FixedScreens::GetMain() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (screens_.empty()) return nullptr;
  return std::make_shared<FixedScreen>(screens_.front());
}

std::shared_ptr<Screen> FixedScreens::GetUnderMouse() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (screens_.empty()) return nullptr;
  return std::make_shared<FixedScreen>(screens_[underMouse_]);
}

int FixedScreens::GetCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(screens_.size());
}

}  // namespace tesselo
