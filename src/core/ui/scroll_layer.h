// A clipping viewport over one content layer, with a vertical scroll bar at
// its right edge shown only while the content is taller than the viewport.
#ifndef VISTRAMA_CORE_UI_SCROLL_LAYER_H_
#define VISTRAMA_CORE_UI_SCROLL_LAYER_H_

#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/ui/button.h"

namespace tesselo {

// The thin bar: a thumb from "panel.scroll.bar" over a track from y 4 to
// height - 4, a position from 0 (top) to 1 (bottom), thumb dragging and
// click-to-jump. Own units (the scroll layer's, window pixels in the HUD).
// Main thread only.
class ScrollBar : public Layer2D {
 public:
  static constexpr float kWidth = 13.0f;
  static constexpr float kMinThumbLength = 15.0f;

  class Listener {
   public:
    // The position changed; read it from the bar.
    virtual void OnScrollBarChanged(ScrollBar* bar) = 0;

   protected:
    ~Listener() = default;
  };

  ScrollBar();
  ~ScrollBar() override;

  // Clamps to [0, 1], stores and tells the listener. A value that is not a
  // number is ignored.
  void SetPosition(float position);
  float position() const { return position_; }
  // Sets the position without telling the listener.
  void set_position_quietly(float position) { position_ = position; }
  // View height / content height.
  float visible_fraction() const { return visibleFraction_; }
  void set_visible_fraction(float fraction) { visibleFraction_ = fraction; }
  // Not owned; may be null.
  void set_listener(Listener* listener) { listener_ = listener; }
  bool thumb_dragging() const { return thumbDragging_; }

  // The thumb's top and length in own units.
  float GetThumbTop();
  float GetThumbLength();

  // {13, 0}: 13 wide, any height.
  TSSize GetSize() override;
  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;

  // The arrow buttons; they are kept out of the layer tree.
  Button* up_button() { return &upButton_; }
  Button* down_button() { return &downButton_; }

 private:
  // One arrow step; it scrolls nothing (the arrows are never shown).
  void Step(bool down) {}
  // Track length: height - 8.
  float GetTrackLength();

  Listener* listener_ = nullptr;
  ThreePartImage thumbImage_;
  Button upButton_;
  Button downButton_;
  float position_ = 0.0f;
  float visibleFraction_ = 0.0f;
  float dragStartPosition_ = 0.0f;
  bool thumbDragging_ = false;
};

// Scrolling moves the content's bounds origin y (its scroll offset) towards
// a target each frame. Own units as for the bar. The content is a child that
// is not owned: its creator keeps it alive while it is set. Main thread only.
class ScrollLayer : public Layer2D, public ScrollBar::Listener {
 public:
  // Share of the remaining distance covered per second of frame time.
  static constexpr float kGlideRate = 10.0f;
  static constexpr float kGlideMinStep = 0.0001f;
  // Units one wheel unit scrolls (scaled by the hidden share of the content).
  static constexpr float kWheelStep = 10.0f;
  // Room the bar leaves at the bottom with reserve_bottom.
  static constexpr float kReservedBottom = 20.0f;

  ScrollLayer();
  ~ScrollLayer() override;

  // Nothing for the current content. Otherwise the old content is taken out
  // (not deleted), the new one added, and the bar put back on top.
  void SetContent(Layer2D* content);
  Layer2D* content() const { return content_; }
  // Scrolls to floor(offset) clamped to the content's range; animated glides
  // there, otherwise jumps. Nothing without content or for a non-finite
  // offset.
  void ScrollTo(bool animated, float offset);
  // The content scrolled itself: the target and the bar follow its offset.
  void SyncFromContent();
  // The bar position of a content offset: floor(offset) clamped to [0, m] over
  // m = content height - view height; 0 without content or when m is about 0.
  float OffsetToFraction(float offset);

  float target_offset() const { return targetOffset_; }
  bool smooth() const { return smooth_; }
  void set_smooth(bool smooth) { smooth_ = smooth; }
  bool reserve_bottom() const { return reserveBottom_; }
  void set_reserve_bottom(bool reserve) { reserveBottom_ = reserve; }
  ScrollBar* scroll_bar() { return &scrollBar_; }

  bool ClipsChildHits() override;
  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;
  void DrawAfterChildren(Window* window) override;
  // Always handled, also without content.
  bool OnScrollWheel(const WindowEvent& event) override;
  void OnScrollBarChanged(ScrollBar* bar) override;

 private:
  // Content height - view height, at least 0.
  float GetScrollRange() const;

  Layer2D* content_ = nullptr;
  ScrollBar scrollBar_;
  float targetOffset_ = 0.0f;
  bool smooth_ = true;
  bool reserveBottom_ = false;
  bool clipPushed_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCROLL_LAYER_H_
