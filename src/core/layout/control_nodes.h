// Leaf nodes that are not text: images and embedded media, buttons, text
// fields and the filter menu.
#ifndef VISTRAMA_CORE_LAYOUT_CONTROL_NODES_H_
#define VISTRAMA_CORE_LAYOUT_CONTROL_NODES_H_

#include <string>
#include <vector>

#include "core/layout/layout_action.h"
#include "core/layout/layout_context.h"
#include "core/layout/node.h"
#include "core/layout/style_values.h"

namespace vistrama_layout {

// Fills minimum, preferred and size of metrics for an image of intrinsic size
// image offered sizes from least to greatest, by the resize rule; the measure
// mode of a box makes a stretched axis keep its natural size. wrapMinimum is
// never touched, and nothing is when the image is not over 1 x 1.
void FitImage(ImageResize resize, LayoutMode mode, const tesselo::TSSize& image,
              const tesselo::TSSize& least, const tesselo::TSSize& greatest,
              LayoutMetrics& metrics);

// xul:image, vs:embed, vs:embedGroup.
class Content : public Node {
 public:
  // Replaces out by the node's sources.
  bool GetMediaSources(std::vector<MediaSource>* out) const override;
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override;
  void Render(LayoutContext& context, const tesselo::TSRect& content_box) const override;

  std::vector<MediaSource> sources_;
  std::vector<LayoutAction> actions_;  // no element fills it
};

// vs:button. The image URLs are resolved, UTF-8.
class Button : public Node {
 public:
  // Appends four image sources (normal, hover, pressed, clicked), empty URLs
  // included, so a source's place tells its state.
  bool GetMediaSources(std::vector<MediaSource>* out) const override;
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override;
  void Render(LayoutContext& context, const tesselo::TSRect& content_box) const override;

  std::string src_;
  std::string hoverSrc_;
  std::string pressedSrc_;
  std::string clickedSrc_;
  bool animateMouseOut_ = false;
  std::vector<LayoutAction> actions_;
};

// vs:textField.
class TextField : public Node {
 public:
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override;
  void Render(LayoutContext& context, const tesselo::TSRect& content_box) const override;

  std::string text_;  // the initial text, UTF-8
  bool actionOnEnter_ = false;
  std::vector<LayoutAction> actions_;
};

// vs:filterMenu. Its size is the filter menu's system properties, read from
// the copy the measurement carries (LayoutContext::system_properties).
class FilterMenu : public Node {
 public:
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override;
  void Render(LayoutContext& context, const tesselo::TSRect& content_box) const override;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_CONTROL_NODES_H_
