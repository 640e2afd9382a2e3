// What the toolkit's widget tests share: an atlas of made-up parts behind
// UIPart's name constructor, and a recording window whose root maps window
// pixels onto the scene, driven by synthetic events and a settable clock.
#ifndef VISTRAMA_TESTS_UI_TOOLKIT_FIXTURE_H_
#define VISTRAMA_TESTS_UI_TOOLKIT_FIXTURE_H_

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/render/window_event.h"
#include "platform/linux/main_loop_linux.h"
#include "render/fake_window.h"
#include "render/pixel_scene.h"
#include "support/scoped_atlas_lookup.h"
#include "support/test_preferences.h"

namespace tesselo::testing_support {

// Parts of loaded blank bitmaps, by name; names not added are missing (the
// empty part). Installed as the atlas lookup while it lives; the lookup it
// replaced (the process atlas, once made) comes back after it. Main thread.
class FakeAtlas {
 public:
  ~FakeAtlas() { Parts().clear(); }

  // A part of `size` cut at (x, 0) of a bitmap of its own.
  static UIPart MakePart(const TSSize& size, float x = 0.0f) {
    UIPart part;
    part.bitmap = Bitmap::CreateBlank({x + size.w, size.h}, 0);
    part.tex.Set(x, 0, x + size.w, size.h);
    part.size = size;
    return part;
  }
  UIPart Add(const std::string& name, const TSSize& size) { return Parts()[name] = MakePart(size); }

 private:
  static std::map<std::string, UIPart>& Parts() {
    static std::map<std::string, UIPart>* const parts = new std::map<std::string, UIPart>;
    return *parts;
  }
  static bool Find(const std::string& name, UIPart* part) {
    auto it = Parts().find(name);
    *part = it != Parts().end() ? it->second : UIPart();
    return true;
  }

  ScopedAtlasLookup lookup_{&Find};
};

// A 400 by 300 pixel recording window whose root lays its children out in
// window pixels, with the test preferences it reads; a base of fixtures,
// next to their ::testing::Test base.
class PixelWindowDriver {
 protected:
  static constexpr float kWidth = 400.0f;
  static constexpr float kHeight = 300.0f;

  PixelWindowDriver() {
    window_.SetViewportSize({kWidth, kHeight});
    MakePixelRoot(&root_, window_);
    window_.SetRootLayer(&root_);
    SetTime(1000.0);
  }
  ~PixelWindowDriver() { window_.SetRootLayer(nullptr); }

  // One frame at `seconds`: the clock, the update and layout passes.
  void SetTime(double seconds) {
    window_.now = seconds;
    window_.Tick();
  }
  void Advance(double seconds) { SetTime(window_.now + seconds); }
  // Draws a frame and returns its drawing calls.
  std::vector<RecordingWindow::DrawCall> Draw() {
    window_.calls.clear();
    window_.alphas.clear();
    window_.clip_events.clear();
    window_.Render();
    return window_.calls;
  }
  TSPoint Camera(float x, float y) const { return window_.PixelToCamera(TSPoint{x, y}); }
  void Press(float x, float y) { window_.DispatchMouseButton(0, true, 1, Camera(x, y), 0); }
  void MoveTo(float x, float y) { window_.DispatchMouseMove(Camera(x, y), 0); }
  void Release(float x, float y) { window_.DispatchMouseButton(0, false, 1, Camera(x, y), 0); }
  // A key press handed straight to `layer`; its answer.
  static bool PressKey(Layer* layer, uint16_t key, unsigned mods = 0) {
    WindowEvent event;
    event.type = WindowEvent::kKey;
    event.down = true;
    event.character = key;
    event.modFlags = mods;
    return layer->OnKeyDown(event);
  }
  // Each UTF-16 unit of `text` as a text-input event to `layer`.
  static void TypeText(Layer* layer, const string16& text) {
    for (char16 c : text) {
      WindowEvent event;
      event.type = WindowEvent::kTextInput;
      event.character = c;
      layer->OnTextInput(event);
    }
  }
  // A press (or drag) at window pixel (x, y) with a click count.
  WindowEvent MouseEvent(float x, float y, unsigned clicks = 1, unsigned mods = 0) const {
    WindowEvent event;
    event.type = WindowEvent::kMouseButton;
    event.down = true;
    event.clickCount = clicks;
    event.modFlags = mods;
    event.location = Camera(x, y);
    return event;
  }

  StoredPropertyGroup* const preferences_ = TestPreferenceGroup();
  RecordingWindow window_;
  Layer2D root_;
};

// The window driver with a main loop and the made-up atlas.
class ToolkitTest : public ::testing::Test, protected PixelWindowDriver {
 protected:
  MainLoopLinux loop_;
  FakeAtlas atlas_;
};

// The rectangle a recorded quad covers.
inline TSRect QuadRect(const Quad& quad) {
  return TSRect{{quad.v[3].x, quad.v[3].y}, {quad.v[1].x - quad.v[3].x, quad.v[1].y - quad.v[3].y}};
}

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_UI_TOOLKIT_FIXTURE_H_
