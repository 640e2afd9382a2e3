/*
 * Gives measuring contexts empty bodies for the render operations, so that a subclass has to write
 * little more than its text measurement. MeasureText gets no body here, which keeps the adapter
 * abstract, and the text measurement brackets keep the empty defaults of the base class. No call
 * stores anything, so these bodies depend on no order of calls.
 */
#include "core/layout/render_context.h"

namespace vistrama_layout {

// The id and node are ignored and the node is never dereferenced, so null is fine here. A subclass
// can call this as its fallback.
tesselo::TSSize RenderContextAdapter::GetImageSize(const std::string& id, const Node* node) {
  return {};
}

// The size is not kept; a subclass that needs it has to override this.
void RenderContextAdapter::BeginRender(const tesselo::TSSize& size) {}

void RenderContextAdapter::RenderFillRect(const std::string& id, const tesselo::TSRect& rect,
                                          const tesselo::TSColor& color) {}

void RenderContextAdapter::RenderGradientRect(const std::string& id, const tesselo::TSRect& rect,
                                              const tesselo::TSColor& color1,
                                              const tesselo::TSColor& color2, float angle) {}

void RenderContextAdapter::RenderOutlineRect(const std::string& id, const tesselo::TSRect& rect,
                                             const tesselo::TSColor& color, float width) {}

void RenderContextAdapter::RenderMedia(const std::string& id, const tesselo::TSRect& rect,
                                       bool repeat, const Node* node,
                                       const tesselo::TSSize& max_pixel_size, float opacity) {}

// The rectangle is dropped, so a subclass that handles runs must override this too to learn their
// origin.
void RenderContextAdapter::BeginText(const std::string& id, const tesselo::TSRect& rect) {}

// None of the pointers is read, so font, text and link_actions may be null here.
void RenderContextAdapter::RenderTextRun(const tesselo::TSRect& rect, const tesselo::FontSpec* font,
                                         const std::string* text, size_t start, size_t end,
                                         const std::vector<LayoutAction>* link_actions) {}

void RenderContextAdapter::EndText() {}

void RenderContextAdapter::RenderTooltip(const std::string& id, const tesselo::TSRect& rect,
                                         const std::string& text) {}

void RenderContextAdapter::RenderButton(const std::string& id, const tesselo::TSRect& rect,
                                        const std::string& src, const std::string& hover_src,
                                        const std::string& pressed_src,
                                        const std::string& clicked_src, bool animate_mouse_out,
                                        const std::string& alt_text,
                                        const std::vector<LayoutAction>& actions) {}

void RenderContextAdapter::RenderTextField(const std::string& id, const tesselo::TSRect& rect,
                                           const std::string& text, const tesselo::FontSpec& font,
                                           bool action_on_enter,
                                           const std::vector<LayoutAction>& actions) {}

void RenderContextAdapter::RenderFilterMenu(const std::string& id, const tesselo::TSRect& rect) {}

// Nothing was gathered since BeginRender, so there is nothing to flush or reset.
void RenderContextAdapter::EndRender() {}

}  // namespace vistrama_layout
