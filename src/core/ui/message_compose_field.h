// The body of the send panel: a text area for the message above a grid of
// attached items. Each area grows with its content up to a limit, then
// scrolls; the field's height follows them.
#ifndef VISTRAMA_CORE_UI_MESSAGE_COMPOSE_FIELD_H_
#define VISTRAMA_CORE_UI_MESSAGE_COMPOSE_FIELD_H_

#include "core/feeds/content_item.h"
#include "core/render/animated_value.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/ui/content_grid_view.h"
#include "core/ui/scroll_layer.h"
#include "core/ui/text_layer.h"

namespace tesselo {

class ToolkitOwner;

// The text area shows at most five lines, the attachment area at most three
// rows (195 units). Text and attachments stay until the field is destroyed.
// Own units (the panel's). Main thread only.
class MessageComposeField : public Layer2D,
                            public TextLayer::Listener,
                            public ContentGridView::Listener {
 public:
  static constexpr int kFontSize = 13;
  static constexpr int kMaxTextLines = 5;
  static constexpr float kCellWidth = 67.0f;
  static constexpr float kCellHeight = 55.0f;
  static constexpr float kMaxAttachHeight = 3 * (ContentGridView::kMargin + kCellHeight);

  // `owner` (not owned, may be null) outlives the field.
  explicit MessageComposeField(ToolkitOwner* owner);
  ~MessageComposeField() override;

  // Attaches the item and scrolls the attachments to it at the next layout;
  // an item that may not be sent or that the grid refuses (no thumbnails, or
  // a picture that has already failed) is not attached. True when it was
  // attached.
  bool AddAttachment(const ContentItemPtr& item);
  // False for an item that cannot be attached, known before trying: one
  // that may not be sent (a local file) or that the grid cannot show.
  static bool CanAttach(const ContentItemPtr& item) {
    return item && item->canSend_ && ContentGridView::CanShow(item);
  }
  // The heights of the two areas follow their content.
  void UpdateSizes();

  void set_drop_highlight(bool on);
  bool drop_highlight() const { return dropHighlight_; }

  TextLayer* text() { return &text_; }
  ContentGridView* grid() { return &grid_; }
  ScrollLayer* text_scroll() { return &textScroll_; }
  ScrollLayer* attach_scroll() { return &attachScroll_; }
  float text_area_height() const { return textAreaHeight_.to; }
  float attach_area_height() const { return attachAreaHeight_.to; }
  Bitmap* hint_bitmap() const { return hintBitmap_.get(); }

  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;
  // A click anywhere starts typing.
  bool OnMouseDown(const WindowEvent& event) override;

  void OnTextChanged(TextLayer* layer) override;
  void OnGridLayout(ContentGridView* view) override;
  void OnItemClicked(ContentGridView* view, const ContentItemPtr& item) override {}

 private:
  void RequestRedraw();

  ScrollLayer textScroll_;
  ScrollLayer attachScroll_;
  TextLayer text_;
  ContentGridView grid_;
  AnimatedValue<float> textAreaHeight_;
  AnimatedValue<float> attachAreaHeight_;
  BitmapPtr hintBitmap_;
  BitmapPtr attachHintBitmap_;
  UIPart innerShadow_;
  NinePartImage focusBorder_;
  bool dropHighlight_ = false;
  bool attachmentsAdded_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_MESSAGE_COMPOSE_FIELD_H_
