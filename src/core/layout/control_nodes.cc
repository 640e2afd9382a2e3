#include "core/layout/control_nodes.h"

namespace vistrama_layout {

bool Content::GetMediaSources(std::vector<MediaSource>* out) const {
  *out = sources_;
  return true;
}

// Controls are not measured yet: they report nothing.
void Content::Layout(LayoutContext& context, const LayoutBounds& bounds,
                     LayoutMetrics& metrics) const {}

bool Button::GetMediaSources(std::vector<MediaSource>* out) const {
  for (const std::string* url : {&src_, &hoverSrc_, &pressedSrc_, &clickedSrc_}) {
    MediaSource source;
    source.kind = MediaSource::kKindImage;
    source.url = *url;
    out->push_back(std::move(source));
  }
  return true;
}

void Button::Layout(LayoutContext& context, const LayoutBounds& bounds,
                    LayoutMetrics& metrics) const {}

void TextField::Layout(LayoutContext& context, const LayoutBounds& bounds,
                       LayoutMetrics& metrics) const {}

void FilterMenu::Layout(LayoutContext& context, const LayoutBounds& bounds,
                        LayoutMetrics& metrics) const {}

}  // namespace vistrama_layout
