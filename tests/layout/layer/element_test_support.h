// What the element layer tests share: a layout layer that records the clicks
// its elements post, inside a 400 by 300 pixel recording window whose frame
// clock the test sets, with the image server for the pictures of buttons and
// media cells and a made-up atlas with the not-found icon.
#ifndef VISTRAMA_TESTS_LAYOUT_LAYER_ELEMENT_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_LAYOUT_LAYER_ELEMENT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/layout/layer/vs_layout_element.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/layer_2d.h"
#include "render/fake_window.h"
#include "render/image_server_fixture.h"
#include "render/pixel_scene.h"
#include "support/test_preferences.h"
#include "ui/toolkit_fixture.h"

namespace tesselo::testing_support {

// Keeps the clicks that reach the main queue instead of running them.
class ClickRecordingLayer : public VsLayoutLayer {
 public:
  std::vector<ClickTask> clicks;

 protected:
  void RunActions(const ClickTask& task) override { clicks.push_back(task); }
};

class ElementTest : public ImageServerTest {
 protected:
  static constexpr float kWidth = 400.0f;
  static constexpr float kHeight = 300.0f;
  static constexpr double kStart = 1000.0;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ImageServerTest::SetUp());
    window_.SetViewportSize({kWidth, kHeight});
    MakePixelRoot(&root_, window_);
    window_.SetRootLayer(&root_);
    layer_.SetBounds(TSRect{{0, 0}, {kWidth, kHeight}});
    root_.AddChild(&layer_);
    SetTime(kStart);
  }
  void TearDown() override {
    window_.SetRootLayer(nullptr);
    ImageServerTest::TearDown();
  }

  // A new element of the layer, the way the layer makes one: in the current
  // group, on top, its frame set at once and its opacity fading in.
  template <class Element>
  std::unique_ptr<Element> Make(const TSRect& frame) {
    auto element = std::make_unique<Element>();
    element->owner_ = &layer_;
    layer_.current_group()->Add(element.get());
    layer_.AddChild(element.get());
    element->SetFrame(frame, false);
    element->SetOpacity(1.0f, true);
    return element;
  }

  // One frame at `seconds`: the frame clock, update and layout passes.
  void SetTime(double seconds) {
    window_.now = seconds;
    window_.Tick();
  }
  void Advance(double seconds) { SetTime(window_.now + seconds); }
  std::vector<RecordingWindow::DrawCall> Draw() {
    window_.calls.clear();
    window_.alphas.clear();
    window_.Render();
    return window_.calls;
  }
  TSPoint Camera(float x, float y) const { return window_.PixelToCamera(TSPoint{x, y}); }
  void MoveTo(float x, float y) { window_.DispatchMouseMove(Camera(x, y), 0); }
  void Press(float x, float y) { window_.DispatchMouseButton(0, true, 1, Camera(x, y), 0); }
  void Release(float x, float y) { window_.DispatchMouseButton(0, false, 1, Camera(x, y), 0); }
  // Lets the main queue run what the clicks posted.
  void RunPosted() {
    for (int i = 0; i < 3; ++i) loop_.RunOnce(0.0);
  }

  StoredPropertyGroup* const preferences_ = TestPreferenceGroup();
  FakeAtlas atlas_;
  RecordingWindow window_;
  Layer2D root_;
  ClickRecordingLayer layer_;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_LAYOUT_LAYER_ELEMENT_TEST_SUPPORT_H_
