// Where the layout passes meet the outside world: a measure pass asks a
// render context for image and text sizes; a render pass hands it the
// decorations and leaf nodes to show. Measuring contexts answer the sizes and
// ignore the render calls; the on-screen context does the opposite.
//
// Geometry: absolute layout coordinates (the root is measured at (0, 0)),
// except where an operation says otherwise. Ids are element ids: a node's
// id_, or its id_ with a decoration suffix; empty for a node without id.
#ifndef VISTRAMA_CORE_LAYOUT_RENDER_CONTEXT_H_
#define VISTRAMA_CORE_LAYOUT_RENDER_CONTEXT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/layout/layout_action.h"
#include "core/render/font_spec.h"
#include "core/render/geometry.h"

namespace vistrama_layout {

class Node;

// A context is used by one thread at a time: the measuring thread during the
// measure pass, the main thread during the render pass. Node pointers handed
// in are the caller's and valid for the call only.
class RenderContext {
 public:
  virtual ~RenderContext() = default;

  // The intrinsic size of the node's image, as this context knows it.
  virtual tesselo::TSSize GetImageSize(const std::string& id, const Node* node) = 0;
  // Bytes begin..end of the UTF-8 text in font: size is the advance and the
  // line height, descent the part below the baseline. An implementation that
  // cannot measure leaves the outputs as they were.
  virtual void MeasureText(const std::string& text, size_t begin, size_t end,
                           const tesselo::FontSpec* font, tesselo::TSSize* size, float* descent,
                           float* line_height) = 0;
  // Bracket a stretch of MeasureText calls of one thread (a text layout):
  // in between a context may keep what it looked up, fonts included, and
  // gives it up at the matching end. Pairs nest. Nothing by default.
  virtual void BeginTextMeasurement() {}
  virtual void EndTextMeasurement() {}

  // First call of a render pass, with the size of the area rendered.
  virtual void BeginRender(const tesselo::TSSize& size) = 0;
  virtual void RenderFillRect(const std::string& id, const tesselo::TSRect& rect,
                              const tesselo::TSColor& color) = 0;
  virtual void RenderGradientRect(const std::string& id, const tesselo::TSRect& rect,
                                  const tesselo::TSColor& color1, const tesselo::TSColor& color2,
                                  float angle) = 0;
  virtual void RenderOutlineRect(const std::string& id, const tesselo::TSRect& rect,
                                 const tesselo::TSColor& color, float width) = 0;
  // max_pixel_size (0, 0) means no limit.
  virtual void RenderMedia(const std::string& id, const tesselo::TSRect& rect, bool repeat,
                           const Node* node, const tesselo::TSSize& max_pixel_size,
                           float opacity) = 0;
  // A description's text: rect is its content box; the runs between
  // BeginText and EndText are relative to that rectangle, start and end are
  // byte offsets into text.
  virtual void BeginText(const std::string& id, const tesselo::TSRect& rect) = 0;
  virtual void RenderTextRun(const tesselo::TSRect& rect, const tesselo::FontSpec* font,
                             const std::string* text, size_t start, size_t end,
                             const std::vector<LayoutAction>* link_actions) = 0;
  virtual void EndText() = 0;
  virtual void RenderTooltip(const std::string& id, const tesselo::TSRect& rect,
                             const std::string& text) = 0;
  virtual void RenderButton(const std::string& id, const tesselo::TSRect& rect,
                            const std::string& src, const std::string& hover_src,
                            const std::string& pressed_src, const std::string& clicked_src,
                            bool animate_mouse_out, const std::string& alt_text,
                            const std::vector<LayoutAction>& actions) = 0;
  virtual void RenderTextField(const std::string& id, const tesselo::TSRect& rect,
                               const std::string& text, const tesselo::FontSpec& font,
                               bool action_on_enter, const std::vector<LayoutAction>& actions) = 0;
  virtual void RenderFilterMenu(const std::string& id, const tesselo::TSRect& rect) = 0;
  // Last call of a render pass.
  virtual void EndRender() = 0;
};

// The base of measuring contexts: every render call does nothing and every
// image is 0 x 0; a subclass gives the text measurement and overrides what
// else it measures.
class RenderContextAdapter : public RenderContext {
 public:
  tesselo::TSSize GetImageSize(const std::string& id, const Node* node) override;
  void BeginRender(const tesselo::TSSize& size) override;
  void RenderFillRect(const std::string& id, const tesselo::TSRect& rect,
                      const tesselo::TSColor& color) override;
  void RenderGradientRect(const std::string& id, const tesselo::TSRect& rect,
                          const tesselo::TSColor& color1, const tesselo::TSColor& color2,
                          float angle) override;
  void RenderOutlineRect(const std::string& id, const tesselo::TSRect& rect,
                         const tesselo::TSColor& color, float width) override;
  void RenderMedia(const std::string& id, const tesselo::TSRect& rect, bool repeat,
                   const Node* node, const tesselo::TSSize& max_pixel_size, float opacity) override;
  void BeginText(const std::string& id, const tesselo::TSRect& rect) override;
  void RenderTextRun(const tesselo::TSRect& rect, const tesselo::FontSpec* font,
                     const std::string* text, size_t start, size_t end,
                     const std::vector<LayoutAction>* link_actions) override;
  void EndText() override;
  void RenderTooltip(const std::string& id, const tesselo::TSRect& rect,
                     const std::string& text) override;
  void RenderButton(const std::string& id, const tesselo::TSRect& rect, const std::string& src,
                    const std::string& hover_src, const std::string& pressed_src,
                    const std::string& clicked_src, bool animate_mouse_out,
                    const std::string& alt_text, const std::vector<LayoutAction>& actions) override;
  void RenderTextField(const std::string& id, const tesselo::TSRect& rect, const std::string& text,
                       const tesselo::FontSpec& font, bool action_on_enter,
                       const std::vector<LayoutAction>& actions) override;
  void RenderFilterMenu(const std::string& id, const tesselo::TSRect& rect) override;
  void EndRender() override;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_RENDER_CONTEXT_H_
