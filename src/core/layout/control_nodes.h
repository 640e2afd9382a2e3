// Leaf nodes that are not text: images and embedded media, buttons, text
// fields and the filter menu.
#ifndef VISTRAMA_CORE_LAYOUT_CONTROL_NODES_H_
#define VISTRAMA_CORE_LAYOUT_CONTROL_NODES_H_

#include <string>
#include <vector>

#include "core/layout/layout_action.h"
#include "core/layout/node.h"

namespace vistrama_layout {

// xul:image, vs:embed, vs:embedGroup.
class Content : public Node {
 public:
  // Replaces out by the node's sources.
  bool GetMediaSources(std::vector<MediaSource>* out) const override;
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override;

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

  std::string text_;  // the initial text, UTF-8
  bool actionOnEnter_ = false;
  std::vector<LayoutAction> actions_;
};

// vs:filterMenu.
class FilterMenu : public Node {
 public:
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_CONTROL_NODES_H_
