// What the element layer tests share: a layout layer that records the clicks
// its elements post, inside the toolkit tests' 400 by 300 pixel recording
// window whose frame clock the test sets, with the image server for the
// pictures of buttons and media cells and a made-up atlas for the not-found
// icon.
#ifndef VISTRAMA_TESTS_LAYOUT_LAYER_ELEMENT_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_LAYOUT_LAYER_ELEMENT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/layout/layer/vs_layout_element.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/layer_2d.h"
#include "render/image_server_fixture.h"
#include "ui/toolkit_fixture.h"

namespace tesselo::testing_support {

// Keeps the clicks that reach the main queue instead of running them.
class ClickRecordingLayer : public VsLayoutLayer {
 public:
  std::vector<ClickTask> clicks;

 protected:
  void RunActions(const ClickTask& task) override { clicks.push_back(task); }
};

// A new element of the layer, the way the layer makes one: in the current
// group, on top, its frame set at once and its opacity fading in over the
// layer's transition (or, without fade_in, shown at once).
template <class Element>
std::unique_ptr<Element> AddElement(VsLayoutLayer* layer, const TSRect& frame,
                                    bool fade_in = true) {
  auto element = std::make_unique<Element>();
  element->owner_ = layer;
  layer->current_group()->Add(element.get());
  layer->AddChild(element.get());
  element->SetFrame(frame, false);
  element->SetOpacity(1.0f, fade_in);
  return element;
}

class ElementTest : public ImageServerTest, protected PixelWindowDriver {
 protected:
  static constexpr double kStart = 1000.0;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ImageServerTest::SetUp());
    layer_.SetBounds(TSRect{{0, 0}, {kWidth, kHeight}});
    root_.AddChild(&layer_);
    SetTime(kStart);
  }

  template <class Element>
  std::unique_ptr<Element> Make(const TSRect& frame) {
    return AddElement<Element>(&layer_, frame);
  }
  // Lets the main queue run what the clicks posted.
  void RunPosted() {
    for (int i = 0; i < 3; ++i) loop_.RunOnce(0.0);
  }

  FakeAtlas atlas_;
  ClickRecordingLayer layer_;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_LAYOUT_LAYER_ELEMENT_TEST_SUPPORT_H_
