// The editable text field of laid-out pages: text in the glyph renderer's
// fonts, broken into lines by the layout engine, with a selection, a blinking
// caret and a height that grows to fit its lines.
#ifndef VISTRAMA_CORE_UI_TEXT_FIELD_H_
#define VISTRAMA_CORE_UI_TEXT_FIELD_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/string16.h"
#include "core/render/animated_value.h"
#include "core/render/focus_behavior.h"
#include "core/render/font_spec.h"
#include "core/render/geometry.h"
#include "core/render/glyph_font.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/ui/text_edit_model.h"

namespace tesselo {

// Geometry in the field's own units (layout units, y down, origin the
// bounds' top-left corner). Caret positions the field reports are glyph
// positions (0 to the glyph count); edits work on UTF-16 offsets into the
// text, kept apart, so that line feeds, surrogate pairs and characters
// without a glyph never make an edit hit the wrong characters. The text, the
// selection and the edits are a TextEditModel's; the field moves the caret
// by glyphs for Left and Right. Main thread only.
class TextField : public Layer2D, private TextEditModel::Observer {
 public:
  // One caret stop per glyph of a line.
  struct CaretStop {
    float x = 0.0f;
    float width = 0.0f;
    float middle = 0.0f;
  };
  struct Line {
    float y = 0.0f;
    float height = 0.0f;
    size_t firstGlyph = 0;
    std::vector<CaretStop> stops;
  };

  static constexpr float kInset = 5.0f;
  // The width lines are laid out in when the field is not multiline.
  static constexpr float kUnwrappedWidth = 1000000.0f;
  // The longest text the field keeps, in UTF-16 units: inserts are cut to
  // fit (at a character boundary). Every edit lays the whole text out
  // again, so a far longer one would make each keystroke crawl.
  static constexpr size_t kMaxTextLength = 10000;

  TextField();
  ~TextField() override;

  // A different text is stored, the caret and the anchor clamped to its
  // length, and a layout requested.
  void SetText(const string16& text);
  void SetFontSpec(const FontSpec& spec);

  // Edits at the caret; each requests a layout.
  void InsertText(const string16& text) { model_.InsertText(text); }
  void DeleteSelection() { model_.DeleteSelection(); }
  // One character (a whole surrogate pair) before or after the caret; false
  // when there is none.
  bool DeleteChar(bool backward) { return model_.DeleteChar(backward); }
  void SelectAll() { model_.SetSelection(0, model_.length()); }
  // The selected text onto the clipboard.
  void Copy() { model_.Copy(); }
  // The clipboard's text, when there is some, at the caret.
  void Paste() { model_.Paste(); }

  // The glyph position nearest to a point in the field's own units (the
  // layer's hit test stays callable beside it).
  using Layer2D::HitTest;
  size_t HitTest(const TSPoint& local);
  // The line holding glyph position `index` and the offset in it.
  void LocateIndex(size_t index, size_t* line, size_t* offset);
  // The caret's top-left point and height at (line, offset).
  void CaretPoint(size_t line, size_t offset, TSPoint* point, float* height);

  FocusBehavior* GetFocusBehavior() override { return &focusBehavior_; }
  void Update(Window* window) override;
  // Rebuilds the glyphs and lines and sets the bounds' height; the origin and
  // width stay.
  void Layout() override;
  void Draw(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  bool AcceptFocus() override;
  bool ResignFocus() override;
  bool OnKeyDown(const WindowEvent& event) override;
  void OnTextInput(const WindowEvent& event) override;

  const string16& text() const { return model_.text(); }
  const FontSpec& font_spec() const { return fontSpec_; }
  // Glyph positions of the selection's ends (laid out first when stale).
  size_t anchor();
  size_t caret();
  // UTF-16 offsets of the selection's ends.
  size_t anchor_offset() const { return static_cast<size_t>(model_.anchor()); }
  size_t caret_offset() const { return static_cast<size_t>(model_.caret()); }
  size_t glyph_count();
  const std::vector<Line>& lines();
  // The text offset of each glyph's character.
  const std::vector<size_t>& glyph_offsets();
  const GlyphRun& run() { return run_; }
  bool editable() const { return editable_; }
  void set_editable(bool editable) { editable_ = editable; }
  bool selectable() const { return model_.selectable(); }
  void set_selectable(bool selectable) { model_.set_selectable(selectable); }
  bool multiline() const { return multiline_; }
  void set_multiline(bool multiline);
  float preferred_x() const { return preferredX_; }
  bool focused() const { return focused_; }
  const TSColor& selection_color() const { return selectionColor_; }
  float GetCaretAlpha() { return caretBlink_.GetCurrent(); }

 private:
  // Lays out now when the text, font or width changed since the last layout.
  void EnsureLaidOut();
  void TextChanged();
  // TextEditModel::Observer.
  void OnTextEdited(int from) override { TextChanged(); }
  void OnSelectionChanged() override { RequestRedraw(); }
  void RequestRedraw();
  void RestartBlink();
  bool HasKeyboardFocus() const;
  // Glyph position <-> text offset. Position 0 is the text's start and the
  // glyph count its end; a position between is its glyph's character.
  size_t OffsetOfGlyph(size_t glyph) const;
  size_t GlyphOfOffset(size_t offset) const;
  // Moves the caret to glyph position `glyph`, the anchor too unless
  // `extend`; redraws on a change.
  void MoveCaret(size_t glyph, bool extend);

  TextEditModel model_{this};
  FontSpec fontSpec_;
  TSColor selectionColor_{0.0f, 0.5f, 1.0f, 0.4f};
  bool editable_ = true;
  bool multiline_ = true;
  float inset_ = kInset;
  float preferredX_ = -1.0f;
  bool focused_ = false;
  AnimatedValue<float> caretBlink_;
  std::vector<Line> lines_;
  GlyphRun run_;
  std::vector<size_t> glyphOffsets_;
  // The text, font or width changed since the lines were made.
  bool stale_ = true;
  float laidOutWidth_ = -1.0f;
  NinePartImage focusBorder_;
  ControlFocusBehavior focusBehavior_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_TEXT_FIELD_H_
