// Tooltips: one shared bubble that fades in beside a layer with tooltip text
// once the mouse has rested on it, follows the mouse to a neighbouring tooltip
// layer without fading, and goes on leaving, on a press or when the window
// closes.
#ifndef VISTRAMA_CORE_UI_TOOLTIP_MGR_H_
#define VISTRAMA_CORE_UI_TOOLTIP_MGR_H_

#include <optional>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/render/animated_value.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"

namespace tesselo {

class FtFont;
class ToolkitOwner;
struct WindowState;

// The bubble: the "tt.back" art behind the text rendered once in white.
// Its bounds are the text's size; the mouse passes through it. Main thread.
class Tooltip : public Layer2D {
 public:
  // Seconds the bubble takes to fade in.
  static constexpr float kFadeSeconds = 0.5f;

  Tooltip();
  ~Tooltip() override;

  // Stores the text and measures the bubble.
  void SetText(const string16& text);
  // Hidden at once, the fade stopped; nothing when hidden already.
  void Conceal();
  // Opacity 0 and a fade to 1 from the frame time; or opacity 1 at once.
  void BeginShow(bool animate);

  Layer* HitTest(const TSPoint& point, const Transform3D& parent_matrix) override;
  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;

  // Where the art is drawn around the text, in the bubble's own units (the
  // HUD's window pixels); empty without text.
  TSRect GetArtRect() const;

  const string16& text() const { return text_; }
  const TSSize& text_size() const { return textSize_; }
  bool fading() const { return fade_.IsRunning(); }

 private:
  TSSize textSize_;
  string16 text_;
  FtFont* font_;
  std::optional<ThreePartImage> background_;
  BitmapPtr textBitmap_;
  AnimatedValue<float> fade_;
};

// Decides when and where the bubble shows. One per wall controller, which
// hands it the window's hover changes, each frame's hovered layer and the
// presses on tooltip layers. Main thread only; layers are not owned.
class TooltipMgr : public sigslot::has_slots<> {
 public:
  // Seconds of rest before the bubble shows.
  static constexpr double kRestSeconds = 0.7;
  // Pixels kept between the bubble's art and the window's edges, and
  // between the art and its layer.
  static constexpr float kEdgeMargin = 11.0f;
  static constexpr float kGap = 2.0f;

  // Enabled, nothing shown, connected to the owner's window signal.
  static TooltipMgr* Create(ToolkitOwner* owner);
  ~TooltipMgr() override;

  // The bubble, held by the HUD; null until it is made, and again before it
  // goes.
  void SetBubble(Tooltip* bubble) { bubble_ = bubble; }

  // The window's hit layer changed (either may be null).
  void OnHoverChanged(Layer* previous, Layer* current, double time);
  // The frame's update pass reached `layer`, which has tooltip text.
  void Update(const WindowState& state, Layer* layer);
  // A press on `layer`, which has tooltip text: no bubble for it until the
  // mouse leaves and rests again.
  void ForgetLayer(Layer* layer);
  // Shows the bubble beside `layer` (a Layer2D in an open window).
  void Show(Layer* layer, bool animate);
  // The owner's window was made or closed.
  void OnControllerChanged();

  void set_enabled(bool enabled) { enabled_ = enabled; }
  bool showing() const { return showing_; }
  Layer* current() const { return current_; }
  Tooltip* bubble() const { return bubble_; }

 private:
  explicit TooltipMgr(ToolkitOwner* owner);
  void Hide();

  ToolkitOwner* owner_;
  bool enabled_ = true;
  bool showing_ = false;
  Layer* current_ = nullptr;
  Tooltip* bubble_ = nullptr;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_TOOLTIP_MGR_H_
