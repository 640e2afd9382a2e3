// A window owner for tests: it holds the focus manager, records resizes and
// tooltip updates, and answers the Flash question as the test sets it.
#ifndef VISTRAMA_TESTS_SUPPORT_FAKE_WINDOW_OWNER_H_
#define VISTRAMA_TESTS_SUPPORT_FAKE_WINDOW_OWNER_H_

#include <vector>

#include "core/render/focus_behavior.h"
#include "core/render/geometry.h"
#include "core/render/window_owner.h"

namespace tesselo {
namespace testing_support {

class FakeWindowOwner : public WindowOwner {
 public:
  FocusMgr* GetFocusMgr() override { return &manager; }
  void OnWindowResized(const float size[2]) override {
    resized.push_back(TSSize{size[0], size[1]});
  }
  void UpdateTooltip(const WindowState&, Layer* layer) override {
    tooltip_updates.push_back(layer);
  }
  void OnHoverChanged(Layer*, Layer*, double) override {}
  void ForgetTooltipLayer(Layer*) override {}
  bool IsSelectedItemFlash() override { return flash; }

  FocusMgr manager;
  std::vector<TSSize> resized;
  std::vector<Layer*> tooltip_updates;
  bool flash = false;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_FAKE_WINDOW_OWNER_H_
