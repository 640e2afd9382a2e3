/*
 * Sizes and draws the leaf nodes that are not text. Images and buttons share one path: the layout
 * methods find the intrinsic size and the resize rule, and FitImage turns them and the offered
 * bounds into metrics. Text fields and the filter menu skip that path and set one size for
 * minimum, preferred and size alike. The render methods hand the node's data and content box to
 * the render context and do nothing when there is none.
 */
#include "core/layout/control_nodes.h"

#include <algorithm>

#include "core/layout/render_context.h"
#include "core/layout/style.h"

namespace vistrama_layout {

using tesselo::TSSize;

namespace {

// Scales of the intrinsic size along both axes.
struct Scale {
  float x;
  float y;
};

TSSize ScaledSize(const TSSize& image, const Scale& scale) {
  return {scale.x * image.w, scale.y * image.h};
}

TSSize AtLeast(const TSSize& size, const TSSize& least) {
  return {std::max(size.w, least.w), std::max(size.h, least.h)};
}

TSSize ImageSizeFromContext(LayoutContext& context, const Node& node) {
  RenderContext* render_context = context.render_context();
  return render_context ? render_context->GetImageSize(node.id_, &node) : TSSize();
}

}  // namespace

void FitImage(ImageResize resize, LayoutMode mode, const TSSize& image, const TSSize& least,
              const TSSize& greatest, LayoutMetrics& metrics) {
  // The sizes below are divisors, so an empty image has to leave here; the caller's metrics then
  // stay as they were.
  if (image.w <= 1 || image.h <= 1) return;
  // All rules work on scales of the natural size. An image of 200 x 100 with least 50 x 50 and
  // greatest 400 x 300 gets min 0.25 and 0.5, max 2 and 3.
  const float min_x = least.w / image.w;
  const float min_y = least.h / image.h;
  // When greatest is below least, least wins, so max is never under min.
  float max_x = std::max(greatest.w / image.w, min_x);
  float max_y = std::max(greatest.h / image.h, min_y);
  // The scale nearest to 1 within min and max: 0.25 to 2 gives 1, 0.25 to 0.5 gives 0.5, 3 to 4
  // gives 3.
  const float near_x = std::min(max_x, std::max(1.0f, min_x));
  const float near_y = std::min(max_y, std::max(1.0f, min_y));
  const float up_x = std::max(1.0f, min_x);
  const float up_y = std::max(1.0f, min_y);
  const float down_x = std::min(1.0f, max_x);
  const float down_y = std::min(1.0f, max_y);
  // The cap on one axis also limits the proportional rules through m: in the 200 x 100 example
  // max_x falls from 2 to 1, and the scaled size from 400 x 200 to 200 x 100.
  if (mode == kLayoutModeShrinkWidth) max_x = near_x;
  if (mode == kLayoutModeShrinkHeight) max_y = near_y;

  // m is the largest common scale that fits greatest on both axes, big_m the smallest that covers
  // least on both. They can conflict when the proportions differ, and the smaller is then taken as
  // the minimum.
  const float m = std::min(max_x, max_y);
  const float big_m = std::max(min_x, min_y);
  const float u = std::min(near_x, near_y);
  const float v = std::min(up_x, up_y);
  const float w = std::min(down_x, down_y);
  Scale minimum{1, 1};
  Scale preferred{1, 1};
  Scale size{1, 1};
  switch (resize) {
    case kResizeScaleBoth:
      minimum = {std::min(m, big_m), std::min(m, big_m)};
      preferred = {u, u};
      size = {m, m};
      break;
    case kResizeScaleDown: {
      // v is above 1 only when least exceeds the natural size on both axes, so only then can this
      // rule enlarge the image.
      const float smallest = std::min({m, v, big_m});
      minimum = {smallest, smallest};
      preferred = {u, u};
      size = {std::min(m, v), std::min(m, v)};
      break;
    }
    case kResizeScaleUp:
      // The natural size is the minimum here, unless greatest is smaller on some axis: a max_x of
      // 0.5 gives 0.5 on both.
      minimum = {w, w};
      preferred = {u, u};
      size = {m, m};
      break;
    case kResizeStretchBoth:
      minimum = {min_x, min_y};
      preferred = {near_x, near_y};
      size = {max_x, max_y};
      break;
    case kResizeStretchX:
      minimum = {min_x, 1};
      preferred = {near_x, 1};
      size = {max_x, 1};
      break;
    case kResizeStretchY:
      minimum = {1, min_y};
      preferred = {1, near_y};
      size = {1, max_y};
      break;
    // Any other rule keeps the natural size, even where it exceeds greatest.
    default:
      break;
  }
  metrics.minimum = ScaledSize(image, minimum);
  // u can be below the minimum scale: 200 x 100 with least 400 x 50 and greatest 400 x 400 has u 1
  // but minimum 2, so preferred is raised to 400 x 200.
  metrics.preferred = AtLeast(ScaledSize(image, preferred), metrics.minimum);
  metrics.size = AtLeast(ScaledSize(image, size), metrics.minimum);
}

bool Content::GetMediaSources(std::vector<MediaSource>* out) const {
  *out = sources_;
  return true;
}

void Content::Layout(LayoutContext& context, const LayoutBounds& bounds,
                     LayoutMetrics& metrics) const {
  const LayoutContext::ImageStyle& style = context.ImageStyleOf(this);
  // The styled width alone decides whether the styled size replaces the image's own.
  const TSSize image = style.size.w > 0 ? style.size : ImageSizeFromContext(context, *this);
  const ImageResize resize = ParseImageResize(*style.resize, kResizeNone);
  // A tiled or nine-grid image fills all the space offered.
  if (style.repeat || style.nineGrid) {
    FitImage(kResizeStretchBoth, context.mode(), image, bounds.minimum.size, bounds.maximum.size,
             metrics);
    // Only the minimum from FitImage survives; a shrink mode's cap on size is overridden too.
    metrics.preferred = metrics.size = bounds.maximum.size;
    return;
  }
  // An enlargement limit lowers the room the image may fill, never below the
  // least it must take.
  TSSize greatest = bounds.maximum.size;
  // With a limit of 2, a 100 x 50 image offered 500 x 80 may fill 200 x 80. A limit of zero or
  // less means none.
  if (style.maxScale > 0.0f && image.w > 1 && image.h > 1) {
    greatest.w = std::max(std::min(greatest.w, image.w * style.maxScale), bounds.minimum.size.w);
    greatest.h = std::max(std::min(greatest.h, image.h * style.maxScale), bounds.minimum.size.h);
  }
  FitImage(resize, context.mode(), image, bounds.minimum.size, greatest, metrics);
}

void Content::Render(LayoutContext& context, const tesselo::TSRect& content_box) const {
  RenderContext* render_context = context.render_context();
  if (!render_context) return;
  const float opacity = ParseFloat(GetStyle("opacity", false, kDefaultValueToken), 1.0f);
  TSSize max_pixels;
  ReadSizeStyle(*this, "-vs-max-pixel-width", "-vs-max-pixel-height", &max_pixels);
  render_context->RenderMedia(id_, content_box, context.ImageStyleOf(this).repeat, this, max_pixels,
                              opacity);
}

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
                    LayoutMetrics& metrics) const {
  const ImageResize resize = ParseImageResize(*context.ImageStyleOf(this).resize, kResizeScaleBoth);
  FitImage(resize, context.mode(), ImageSizeFromContext(context, *this), bounds.minimum.size,
           bounds.maximum.size, metrics);
  // As for a tiled image, the stretched button takes the whole offer in every mode.
  if (resize == kResizeStretchBoth) metrics.preferred = metrics.size = bounds.maximum.size;
}

void Button::Render(LayoutContext& context, const tesselo::TSRect& content_box) const {
  RenderContext* render_context = context.render_context();
  if (!render_context) return;
  render_context->RenderButton(id_, content_box, src_, hoverSrc_, pressedSrc_, clickedSrc_,
                               animateMouseOut_, GetStyle("alt-text", false, kEmptyStyleValue),
                               actions_);
}

void TextField::Layout(LayoutContext& context, const LayoutBounds& bounds,
                       LayoutMetrics& metrics) const {
  metrics.minimum = metrics.preferred = metrics.size = bounds.maximum.size;
}

void TextField::Render(LayoutContext& context, const tesselo::TSRect& content_box) const {
  RenderContext* render_context = context.render_context();
  if (!render_context) return;
  tesselo::FontSpec font;
  GetFontSpec(*this, &font);
  render_context->RenderTextField(id_, content_box, text_, font, actionOnEnter_, actions_);
}

void FilterMenu::Layout(LayoutContext& context, const LayoutBounds& bounds,
                        LayoutMetrics& metrics) const {
  // The bounds play no part, so the menu may come out larger than the space offered.
  metrics.minimum = metrics.preferred = metrics.size = context.system_properties().filterMenuSize;
}

void FilterMenu::Render(LayoutContext& context, const tesselo::TSRect& content_box) const {
  if (RenderContext* render_context = context.render_context()) {
    render_context->RenderFilterMenu(id_, content_box);
  }
}

}  // namespace vistrama_layout
