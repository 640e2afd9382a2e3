// The framed one-line input of the account panels: a background frame, a
// text layer (masked for passwords) inset in it, a grey hint while it is
// empty and a focus border while its text has the keyboard focus.
#ifndef VISTRAMA_CORE_UI_TEXT_ENTRY_BOX_H_
#define VISTRAMA_CORE_UI_TEXT_ENTRY_BOX_H_

#include <memory>

#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"

namespace tesselo {

class TextLayer;

// Geometry in the box's own units; the owner sets the frame (the box asks
// only for its art's height). Main thread only.
class TextEntryBox : public Layer2D {
 public:
  static constexpr float kTextInset = 6.0f;
  static constexpr int kHintFontSize = 13;
  // The hint's width limit while the box has no width yet.
  static constexpr int kDefaultHintWidth = 100;

  TextEntryBox(bool password, const string16& hint);
  ~TextEntryBox() override;

  // Renders `hint` once as the hint bitmap; nothing for an empty text.
  void RenderHint(const string16& hint);

  // {0, the background art's height}.
  TSSize GetSize() override;
  void Layout() override;
  void Draw(Window* window) override;

  // The box keeps ownership; owners read and edit the text through it.
  TextLayer* text_layer() const { return textLayer_.get(); }
  const string16& hint() const { return hint_; }
  Bitmap* hint_bitmap() const { return hintBitmap_.get(); }

 private:
  std::unique_ptr<TextLayer> textLayer_;
  string16 hint_;
  BitmapPtr hintBitmap_;
  ThreePartImage background_;
  NinePartImage focusBorder_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_TEXT_ENTRY_BOX_H_
