// The toolkit's layer for showing and editing text in one widget font: one
// line or wrapped lines, a selection, a blinking caret while editing, an
// optional background and an optional "..." at the end of a cut line. Each
// visible line is rasterised into a bitmap of its own, drawn as one quad.
//
// The text, the selection and the edits are a TextEditModel's. While
// editing, its text holds an edit gap at the caret: logical indices (the
// selection, line starts) leave the gap out; raw indices count it.
#ifndef VISTRAMA_CORE_UI_TEXT_LAYER_H_
#define VISTRAMA_CORE_UI_TEXT_LAYER_H_

#include <cstdint>
#include <vector>

#include "core/foundation/string16.h"
#include "core/render/animated_value.h"
#include "core/render/bitmap.h"
#include "core/render/focus_behavior.h"
#include "core/render/geometry.h"
#include "core/render/layer_2d.h"
#include "core/ui/text_edit_model.h"

namespace tesselo {

class FtFont;

// Geometry in the layer's own units (its bounds; the bounds origin is the
// scroll offset of the text). Main thread only.
class TextLayer : public Layer2D, private TextEditModel::Observer {
 public:
  // Flag bits.
  static constexpr uint32_t kSelectable = 1;
  static constexpr uint32_t kEditable = 2;
  static constexpr uint32_t kKeepCaretVisible = 4;
  // Wrap modes; any other value wraps anywhere.
  static constexpr int kWrapNone = 0;
  static constexpr int kWrapWords = 1;
  static constexpr int kWrapAnywhere = 2;
  // The one truncation that draws "..."; other values clip.
  static constexpr int kTruncationEllipsis = 3;

  // Told of edits and presses; set by the owner, not owned.
  class Listener {
   public:
    virtual void OnEditBegin(TextLayer* layer) {}
    virtual void OnEditEnd(TextLayer* layer) {}
    // Changed by editing, never by SetText.
    virtual void OnTextChanged(TextLayer* layer) {}
    virtual void OnFocusChanged(TextLayer* layer, bool focused) {}
    // The button went down on the layer, or came up after such a press.
    virtual void OnPressed(TextLayer* layer, bool down) {}

   protected:
    ~Listener() = default;
  };

  explicit TextLayer(int font_size);
  ~TextLayer() override;

  // The text without the gap (the real text of a password layer).
  const string16& GetText() const { return model_.text(); }
  // Replaces the text (editing stops around it), puts the caret and the
  // anchor at its end and the scroll origin at {0, 0}. No listener call.
  void SetText(const string16& text);
  // Deletes the selection; false when nothing is selected.
  bool DeleteSelection() { return model_.DeleteSelection(); }
  // The character (a whole surrogate pair) before (backward) or after the
  // caret; nothing at the ends.
  void DeleteChar(bool backward) { model_.DeleteChar(backward); }
  void InsertText(const string16& text) { model_.InsertText(text); }
  void InsertChar(char16 c) { model_.InsertText(string16(1, c)); }

  void SetFont(FtFont* font);
  void SetWrapMode(int mode);
  void SetFlags(uint32_t bits, bool on);
  // The fields' entry look; editable sets kEditable, then kSelectable.
  void InitEntryStyle(bool editable, float font_size);
  // Wrapped: the bounds width by the height of all lines; one line: the
  // width of the whole text by one line.
  TSSize GetContentSize();

  // Both are clamped to [0, text length]; while editing the gap moves to
  // the caret.
  void SetSelection(int anchor, int caret) { model_.SetSelection(anchor, caret); }
  void BeginEditing();
  void EndEditing();
  // Through the installed clipboard; a password layer copies its mask.
  bool Copy() { return model_.Copy(); }
  bool Cut() { return model_.Cut(); }
  bool Paste() { return model_.Paste(); }
  // The word at the caret with the white space after it.
  void SelectWord();
  // The logical index nearest to a point in the layer's own coordinates.
  int IndexAtPoint(const TSPoint& local);

  // Measuring over text positions (raw indices).
  float MeasureText(FtFont* font, int from, int to) const;
  int IndexAtX(FtFont* font, int from, int to, float x) const;
  int FitText(FtFont* font, int from, int to, bool stop_at_newline, float max_width) const;
  int LineBegin(int line) const;
  int LineEnd(int line) const;
  int LineOfIndex(int index) const;
  int FindWordStartBackward(int from, int limit) const {
    return model_.FindWordStartBackward(from, limit);
  }
  int FindWordEndForward(int from, int limit) const {
    return model_.FindWordEndForward(from, limit);
  }
  // Breaks the lines again from the line that holds the logical index.
  void RelayoutLines(int index);
  // Scrolls so that the caret shows (kKeepCaretVisible) and hands the offset
  // to a parent scroll layer; only while focused.
  void ScrollToCaret();

  int LogicalToRaw(int index) const { return model_.LogicalToRaw(index); }
  int RawToLogical(int raw) const { return model_.RawToLogical(raw); }
  int TextLength() const { return model_.length(); }
  int gap_start() const { return model_.gap_start(); }

  bool IgnoresMouse() override { return !interactive_; }
  FocusBehavior* GetFocusBehavior() override { return &focusBehavior_; }
  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  bool OnScrollWheel(const WindowEvent& event) override { return false; }
  bool AcceptFocus() override;
  bool ResignFocus() override;
  bool OnKeyDown(const WindowEvent& event) override;
  void OnTextInput(const WindowEvent& event) override;
  void WillMoveToWindow(Window* window) override;

  bool dirty() const { return dirty_; }
  uint32_t flags() const { return flags_; }
  int anchor() const { return model_.anchor(); }
  int caret() const { return model_.caret(); }
  int wrap_mode() const { return wrapMode_; }
  int truncation() const { return truncation_; }
  void set_truncation(int truncation) { truncation_ = truncation; }
  // The stored text, gap included.
  const string16& raw_text() const { return model_.raw_text(); }
  FtFont* font() const { return font_; }
  const TSColor& selection_color() const { return selectionColor_; }
  void set_selection_color(const TSColor& color) { selectionColor_ = color; }
  const TSColor& background_color() const { return backgroundColor_; }
  void set_background_color(const TSColor& color) { backgroundColor_ = color; }
  const TSColor& text_color() const { return textColor_; }
  void set_text_color(const TSColor& color) { textColor_ = color; }
  const std::vector<int>& line_starts() const { return lineStarts_; }
  const std::vector<BitmapPtr>& line_bitmaps() const { return lineBitmaps_; }
  int gap_end() const { return model_.gap_end(); }
  int gap_length() const { return model_.gap_length(); }
  int current_line() const { return currentLine_; }
  bool editing() const { return editing_; }
  bool stop_vertical_arrows() const { return stopVerticalArrows_; }
  void set_stop_vertical_arrows(bool stop) { stopVerticalArrows_ = stop; }
  Listener* listener() const { return listener_; }
  void set_listener(Listener* listener) { listener_ = listener; }
  bool interactive() const { return interactive_; }
  void set_interactive(bool interactive) { interactive_ = interactive; }
  float GetCaretAlpha() { return caretBlink_.GetCurrent(); }
  bool IsDragScrolling() const { return dragScroll_.duration != 0.0f; }

 protected:
  // A layer that shows `mask` for each character and keeps the real text
  // apart.
  TextLayer(int font_size, char16 mask);
  bool HasKeyboardFocus() const;

 private:
  using Position = TextEditModel::Position;

  // TextEditModel::Observer: breaks the lines again from the line before the
  // edit, then as for a move: scrolls to the caret and restarts the blink.
  void OnTextEdited(int from) override;
  void OnSelectionChanged() override;
  void RestartBlink();
  void Changed();
  // Renders [from, to) into a line bitmap from the scrolled pen.
  void DrawTextRun(int from, int to, Bitmap* target, const TSRect& clip, TSPoint* pen) const;
  void RenderLines();
  // A vertical arrow; false when it is left to the parent.
  bool MoveVertically(bool down, int* caret);
  bool Selectable() const { return (flags_ & kSelectable) != 0; }
  bool Editable() const { return (flags_ & kEditable) != 0; }
  bool Wrapping() const { return wrapMode_ != kWrapNone; }

  bool dirty_ = true;
  uint32_t flags_ = kSelectable | kKeepCaretVisible;
  TextEditModel model_{this};
  AnimatedValue<float> caretBlink_;
  AnimatedValue<float> dragScroll_;
  int wrapMode_ = kWrapNone;
  int truncation_ = 0;
  FtFont* font_ = nullptr;
  TSColor selectionColor_{0.0f, 0.5f, 1.0f, 0.4f};
  TSColor backgroundColor_{0.0f, 0.0f, 0.0f, 0.0f};
  TSColor textColor_{1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<int> lineStarts_;
  std::vector<BitmapPtr> lineBitmaps_;
  int currentLine_ = 0;
  bool editing_ = false;
  bool stopVerticalArrows_ = false;
  Listener* listener_ = nullptr;
  ControlFocusBehavior focusBehavior_{this};
  bool interactive_ = true;
};

// Shows one mask character per UTF-16 unit and keeps the real text apart:
// GetText gives the real text, raw_text the mask, and copying copies the mask.
class PasswordTextLayer : public TextLayer {
 public:
  // The text entry box's mask, U+25CF (a black circle), at size 14.
  static constexpr char16 kEntryMask = 0x25CF;
  static constexpr int kEntryFontSize = 14;

  PasswordTextLayer(char16 mask, int font_size) : TextLayer(font_size, mask), mask_(mask) {}

  char16 mask() const { return mask_; }

 private:
  char16 mask_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_TEXT_LAYER_H_
