// Buttons that carry a text label instead of a picture: the rounded push
// button of the panels and the hyperlink-like link of the account panels.
// Both render their label once per change into a bitmap and draw it tinted.
#ifndef VISTRAMA_CORE_UI_TEXT_BUTTONS_H_
#define VISTRAMA_CORE_UI_TEXT_BUTTONS_H_

#include <functional>

#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/ui/button.h"

namespace tesselo {

// A Button drawn as a three-part push button ("button.up", "button.down")
// stretched to its width, with its label centred. Geometry in the button's
// own units. Main thread only.
class TextButton : public Button {
 public:
  static constexpr int kFontSize = 12;
  static constexpr float kCap = 6.0f;

  TextButton();
  ~TextButton() override;

  // Copies both; presses animate from then on and the fade jumps to 1.
  void SetBackgroundImages(const ThreePartImage& up, const ThreePartImage& down);
  // Stores and renders the label. An empty label keeps the picture of the
  // previous one.
  void SetText(const string16& text);
  // Renders the label with the default font; the bounds become the up
  // image's caps plus the label's width by the up image's height.
  void RenderLabel();

  void Draw(Window* window) override;

  const string16& label() const { return label_; }
  int font_size() const { return fontSize_; }
  void set_font_size(int size) { fontSize_ = size; }
  const TSColor& label_color() const { return labelColor_; }
  const TSColor& disabled_label_color() const { return disabledLabelColor_; }
  Bitmap* label_bitmap() const { return labelBitmap_.get(); }

 private:
  string16 label_;
  int fontSize_ = kFontSize;
  TSColor labelColor_{1.0f, 1.0f, 1.0f, 1.0f};
  TSColor disabledLabelColor_{0.6f, 0.6f, 0.6f, 1.0f};
  BitmapPtr labelBitmap_;
  ThreePartImage upImage_;
  ThreePartImage downImage_;
};

// A label shown like a hyperlink: the link colour, the highlight colour
// while pressed, the pointing hand while hovered; a release while pressed
// clicks. The bounds are the label bitmap's size. Main thread only.
class TextLinkButton : public Layer2D {
 public:
  static constexpr int kFontSize = 13;

  TextLinkButton();
  ~TextLinkButton() override;

  // Renders the label (white, tinted when drawn) and sizes the link to it;
  // nothing for the label already shown. An empty label keeps the picture.
  void SetText(const string16& text);
  // A new size renders the label again at once.
  void SetFontSize(int size);
  void SetColor(const TSColor& color);
  void SetHighlightColor(const TSColor& color);

  TSSize GetSize() override;
  void Draw(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  void set_on_click(std::function<void()> on_click) { onClick_ = std::move(on_click); }
  const string16& label() const { return label_; }
  int font_size() const { return fontSize_; }
  const TSColor& color() const { return color_; }
  const TSColor& highlight_color() const { return highlightColor_; }
  bool pressed() const { return pressed_; }
  Bitmap* label_bitmap() const { return labelBitmap_.get(); }

 private:
  void RenderLabel();
  void SetPressedState(bool pressed);
  void RequestRedraw();

  string16 label_;
  int fontSize_ = kFontSize;
  TSColor color_{0.1f, 0.5f, 0.9f, 1.0f};
  TSColor highlightColor_{1.0f, 1.0f, 1.0f, 1.0f};
  BitmapPtr labelBitmap_;
  bool pressed_ = false;
  std::function<void()> onClick_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_TEXT_BUTTONS_H_
