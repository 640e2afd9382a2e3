// The toolkit's layer for showing and editing text in one widget font: one
// line or wrapped lines, a selection, a blinking caret while editing, an
// optional background and an optional "..." at the end of a cut line. Each
// visible line is rasterised into a bitmap of its own, drawn as one quad.
//
// While editing, the text holds an edit gap at the caret: spare units that
// typing writes into, so a keystroke moves no text. Logical indices (the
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

namespace tesselo {

class FtFont;

// Geometry in the layer's own units (its bounds; the bounds origin is the
// scroll offset of the text). Main thread only.
class TextLayer : public Layer2D {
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
  // Spare units a new gap holds.
  static constexpr int kGapUnits = 32;

  // Key codes of key events.
  enum Key : uint16_t {
    kKeyBackspace = 8,
    kKeyReturn = 13,
    kKeyUp = 0xF700,
    kKeyDown = 0xF701,
    kKeyLeft = 0xF702,
    kKeyRight = 0xF703,
    kKeyDelete = 0xF728,
    kKeyHome = 0xF729,
    kKeyEnd = 0xF72B,
    kKeySelectAll = 0xF750,
    kKeyWordLeft = 0xF751,
    kKeyWordRight = 0xF752,
    kKeyCut = 0xF753,
    kKeyCopy = 0xF754,
    kKeyPaste = 0xF755,
  };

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

  // A raw index into the stored text that steps over the gap; clamped to
  // [-1, raw length]. Reading it needs an index inside the text.
  class Position {
   public:
    Position(const TextLayer* layer, int raw) : layer_(layer), raw_(raw) {}
    int raw() const { return raw_; }
    char16 operator*() const { return layer_->text_[static_cast<size_t>(raw_)]; }
    Position& operator++();
    Position& operator--();
    bool operator==(const Position& other) const { return raw_ == other.raw_; }
    bool operator!=(const Position& other) const { return raw_ != other.raw_; }
    bool operator<(const Position& other) const { return raw_ < other.raw_; }
    bool operator>(const Position& other) const { return raw_ > other.raw_; }

   private:
    const TextLayer* layer_;
    int raw_;
  };

  explicit TextLayer(int font_size);
  ~TextLayer() override;

  // The text without the gap.
  virtual const string16& GetText();
  // Replaces the text (editing stops around it), puts the caret and the
  // anchor at its end and the scroll origin at {0, 0}. No listener call.
  virtual void SetText(const string16& text);
  // Deletes the selection; false when nothing is selected.
  virtual bool DeleteSelection();
  // The character before (backward) or after the caret; nothing at the ends.
  virtual void DeleteChar(bool backward);
  virtual void InsertText(const string16& text);
  virtual void InsertChar(char16 c);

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
  void SetSelection(int anchor, int caret);
  void SetGapLength(int length);
  void BeginEditing();
  void EndEditing();
  bool Copy();
  bool Cut();
  bool Paste();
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
  int FindWordStartBackward(int from, int limit) const;
  int FindWordEndForward(int from, int limit) const;
  // Breaks the lines again from the line that holds the logical index.
  void RelayoutLines(int index);
  // Scrolls so that the caret shows (kKeepCaretVisible) and hands the offset
  // to a parent scroll layer; only while focused.
  void ScrollToCaret();

  int LogicalToRaw(int index) const { return index < gap_start() ? index : index + gapLength_; }
  int RawToLogical(int raw) const { return raw >= gapEnd_ ? raw - gapLength_ : raw; }
  int TextLength() const { return static_cast<int>(text_.size()) - gapLength_; }
  int gap_start() const { return gapEnd_ - gapLength_; }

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
  int anchor() const { return anchor_; }
  int caret() const { return caret_; }
  int wrap_mode() const { return wrapMode_; }
  int truncation() const { return truncation_; }
  void set_truncation(int truncation) { truncation_ = truncation; }
  // The stored text, gap included.
  const string16& raw_text() const { return text_; }
  FtFont* font() const { return font_; }
  const TSColor& selection_color() const { return selectionColor_; }
  void set_selection_color(const TSColor& color) { selectionColor_ = color; }
  const TSColor& background_color() const { return backgroundColor_; }
  void set_background_color(const TSColor& color) { backgroundColor_ = color; }
  const TSColor& text_color() const { return textColor_; }
  void set_text_color(const TSColor& color) { textColor_ = color; }
  const std::vector<int>& line_starts() const { return lineStarts_; }
  const std::vector<BitmapPtr>& line_bitmaps() const { return lineBitmaps_; }
  int gap_end() const { return gapEnd_; }
  int gap_length() const { return gapLength_; }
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
  bool HasKeyboardFocus() const;

 private:
  // Stores the selection, scrolls to the caret, restarts the blink.
  void StoreSelection(int anchor, int caret);
  void RestartBlink();
  // Removes the gap; gapEnd goes back to 0.
  void CloseGap();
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
  int anchor_ = 0;
  int caret_ = 0;
  AnimatedValue<float> caretBlink_;
  AnimatedValue<float> dragScroll_;
  int wrapMode_ = kWrapNone;
  int truncation_ = 0;
  string16 text_;
  string16 plainText_;
  FtFont* font_ = nullptr;
  TSColor selectionColor_{0.0f, 0.5f, 1.0f, 0.4f};
  TSColor backgroundColor_{0.0f, 0.0f, 0.0f, 0.0f};
  TSColor textColor_{1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<int> lineStarts_;
  std::vector<BitmapPtr> lineBitmaps_;
  int gapEnd_ = 0;
  int gapLength_ = 0;
  int currentLine_ = 0;
  bool editing_ = false;
  bool stopVerticalArrows_ = false;
  Listener* listener_ = nullptr;
  ControlFocusBehavior focusBehavior_{this};
  bool interactive_ = true;
};

// Shows one mask character per character and keeps the real text apart.
class PasswordTextLayer : public TextLayer {
 public:
  // The text entry box's mask, U+25CF (a black circle), at size 14.
  static constexpr char16 kEntryMask = 0x25CF;
  static constexpr int kEntryFontSize = 14;

  PasswordTextLayer(char16 mask, int font_size);

  // The real text.
  const string16& GetText() override;
  void SetText(const string16& text) override;
  bool DeleteSelection() override;
  void DeleteChar(bool backward) override;
  void InsertText(const string16& text) override;
  void InsertChar(char16 c) override;

  char16 mask() const { return mask_; }

 private:
  char16 mask_;
  string16 realText_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_TEXT_LAYER_H_
