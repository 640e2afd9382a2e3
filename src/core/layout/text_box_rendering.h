// The laid-out form of a text box: lines of positioned items. Filled by the
// line layout and kept per description in the layout context.
//
// Coordinates: layout units. A line's top is the sum of the advances of the
// lines before it; an item is drawn at (x, line top + y, width, height)
// relative to the box's origin.
#ifndef VISTRAMA_CORE_LAYOUT_TEXT_BOX_RENDERING_H_
#define VISTRAMA_CORE_LAYOUT_TEXT_BOX_RENDERING_H_

#include <cstddef>
#include <vector>

#include "core/layout/layout_action.h"
#include "core/layout/text_run.h"
#include "core/render/font_spec.h"

namespace vistrama_layout {

class Node;

// One positioned piece of a line. Points into the flow (segment) and into its
// line (fontSpec); owns nothing.
struct LineItem {
  // A layout makes and a re-layout frees hundreds of items at a time: each
  // thread keeps freed items' memory for its next ones.
  static void* operator new(size_t size);
  static void operator delete(void* item, size_t size);

  TextSegment* segment = nullptr;  // the source, or the shared ellipsis segment
  Node* embedded = nullptr;        // the embedded layout node; null for text
  size_t start = 0;                // bytes drawn, text items only
  size_t end = 0;
  tesselo::FontSpec* fontSpec = nullptr;  // one of the line's fontSpecs_
  float width = 0.0f;                     // advance, or an embedded node's size
  float height = 0.0f;
  float descent = 0.0f;  // below the baseline
  float x = 0.0f;        // from the box's left edge
  float y = 0.0f;        // from the line's top
  const std::vector<LayoutAction>* linkActions = nullptr;
};

class LineRendering {
 public:
  LineRendering() = default;
  LineRendering(const LineRendering&) = delete;
  LineRendering& operator=(const LineRendering&) = delete;
  // Deletes the items and the font specs.
  virtual ~LineRendering();

  // The last item, null when the line is empty.
  LineItem* LastItem() const;
  // Removes and deletes the last item; nothing on an empty line.
  void PopItem();

  float width_ = 0.0f;                         // right edge of the last item kept
  float contentHeight_ = 0.0f;                 // bottom of the lowest item
  float advance_ = 0.0f;                       // from this line's top to the next line's top
  float slack_ = 0.0f;                         // what alignment may distribute
  bool lastLine_ = false;                      // ends a paragraph or the text: never justified
  std::vector<LineItem*> items_;               // owned, left to right
  std::vector<tesselo::FontSpec*> fontSpecs_;  // owned, one per distinct font of its runs
};

class TextBoxRendering {
 public:
  TextBoxRendering() = default;
  TextBoxRendering(const TextBoxRendering&) = delete;
  TextBoxRendering& operator=(const TextBoxRendering&) = delete;
  // Deletes the lines in order.
  virtual ~TextBoxRendering();

  // Removes and deletes the last line; nothing when there is none.
  void PopLine();

  std::vector<LineRendering*> lines_;  // owned
  bool truncated_ = false;             // the text did not fit: an ellipsis was applied
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_TEXT_BOX_RENDERING_H_
