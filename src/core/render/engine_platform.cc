#include "core/render/engine_platform.h"

namespace tesselo {

EnginePlatform* EnginePlatform::Fallback() {
  static EnginePlatform* const none = new EnginePlatform;
  return none;
}

LaunchButton* LaunchButton::Fallback() {
  static LaunchButton* const hidden = new LaunchButton;
  return hidden;
}

}  // namespace tesselo
