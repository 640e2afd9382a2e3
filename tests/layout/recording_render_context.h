// A render context for layout tests: it measures with fixed numbers (images
// by id, else 4 x 3; every UTF-8 character 10 wide, line height 12, descent
// 3) and records every render call as text.
#ifndef VISTRAMA_TESTS_LAYOUT_RECORDING_RENDER_CONTEXT_H_
#define VISTRAMA_TESTS_LAYOUT_RECORDING_RENDER_CONTEXT_H_

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/layout/node.h"
#include "core/layout/render_context.h"

namespace vistrama_layout {

// One render call: the operation and its arguments, named, in call order.
struct RecordedCall {
  // Holds the name of the overridden method as passed to Record; FormatCall uses it as the element
  // name.
  std::string op;
  // Pairs in a vector rather than a map, so that FormatCall writes the attributes in the order the
  // override listed them.
  std::vector<std::pair<std::string, std::string>> args;
};

// A number as short text: up to three decimals, no trailing zeros.
inline std::string FormatNumber(float value) {
  char text[32];
  // Three decimals are printed first and then stripped, so 30 goes "30.000", "30.", "30". The
  // point stops the zero loop, which is why 100 keeps its own zeros. A tiny negative such as
  // -0.0001 ends as "-0" and is returned as "0", so the sign of a rounded-off value cannot make
  // two records differ.
  std::snprintf(text, sizeof(text), "%.3f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

inline std::string FormatNumbers(std::initializer_list<float> values) {
  std::string out;
  // The separator goes before each value but the first. Testing for an empty string is enough,
  // since a formatted number has at least one character.
  for (float value : values) out += (out.empty() ? "" : " ") + FormatNumber(value);
  return out;
}

inline std::string FormatRect(const tesselo::TSRect& r) {
  // The order is x, y, width, height: a 20 x 12 box at (70, 0) reads "70 0 20 12".
  return FormatNumbers({r.origin.x, r.origin.y, r.size.w, r.size.h});
}

inline std::string EscapeXml(const std::string& text) {
  std::string out;
  // Works byte by byte, so UTF-8 text passes through unchanged, and an ampersand that the function
  // adds is not escaped again. These three characters are enough for a value in double quotes; an
  // apostrophe or ">" may stand as it is.
  for (char c : text) {
    if (c == '"') {
      out += "&quot;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string FormatColor(const tesselo::TSColor& c) {
  // Alpha is written even when the colour is opaque, so plain red is "1 0 0 1".
  return FormatNumbers({c.r, c.g, c.b, c.a});
}

// A call as the element a fixture writes for it.
inline std::string FormatCall(const RecordedCall& call) {
  // With one argument this gives <BeginRender size="100 50"/>, and with none <EndRender/>. Only
  // values are escaped; names and operations come from literals in the class below.
  std::string text = "<" + call.op;
  for (const auto& [name, value] : call.args) text += " " + name + "=\"" + EscapeXml(value) + "\"";
  return text + "/>";
}

// Layout code measures and draws through this class, while a test fills imageSizes_ beforehand and
// reads calls_ afterwards. Each render override turns its arguments into text at once, so a record
// stays valid after the nodes and strings it came from are gone. Nothing here empties calls_ or
// resets the counter, so a context used for two passes holds the calls of both.
class RecordingRenderContext : public RenderContextAdapter {
 public:
  std::map<std::string, tesselo::TSSize> imageSizes_;  // by node id
  std::vector<RecordedCall> calls_;
  // Counts every GetImageSize call, including those for ids that have no entry, so a test can tell
  // how often layout asks.
  int imageSizeQueries_ = 0;

  tesselo::TSSize GetImageSize(const std::string& id, const Node* node) override {
    ++imageSizeQueries_;
    // Uses find rather than operator[], which would add an entry for an unknown id and change the
    // map the test set up.
    auto it = imageSizes_.find(id);
    return it == imageSizes_.end() ? tesselo::TSSize{4, 3} : it->second;
  }

  void MeasureText(const std::string& text, size_t begin, size_t end, const tesselo::FontSpec* font,
                   tesselo::TSSize* size, float* descent, float* line_height) override {
    int characters = 0;
    // The bounds are byte offsets with end exclusive, and end may lie past the text. The font
    // plays no part, so bold text is as wide as regular text. An empty range is 0 wide but still
    // 12 high.
    for (size_t i = begin; i < end && i < text.size(); ++i) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped. The ellipsis, E2 80
      // A6, therefore counts once and measures 10, not 30.
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
    }
    *size = {10.0f * static_cast<float>(characters), 12.0f};
    *descent = 3.0f;
    *line_height = 12.0f;
  }

  void BeginRender(const tesselo::TSSize& size) override {
    Record("BeginRender", {{"size", FormatNumbers({size.w, size.h})}});
  }
  void RenderFillRect(const std::string& id, const tesselo::TSRect& rect,
                      const tesselo::TSColor& color) override {
    Record("RenderFillRect",
           {{"id", id}, {"rect", FormatRect(rect)}, {"color", FormatColor(color)}});
  }
  void RenderGradientRect(const std::string& id, const tesselo::TSRect& rect,
                          const tesselo::TSColor& color1, const tesselo::TSColor& color2,
                          float angle) override {
    Record("RenderGradientRect", {{"id", id},
                                  {"rect", FormatRect(rect)},
                                  {"color1", FormatColor(color1)},
                                  {"color2", FormatColor(color2)},
                                  {"angle", FormatNumber(angle)}});
  }
  void RenderOutlineRect(const std::string& id, const tesselo::TSRect& rect,
                         const tesselo::TSColor& color, float width) override {
    Record("RenderOutlineRect", {{"id", id},
                                 {"rect", FormatRect(rect)},
                                 {"color", FormatColor(color)},
                                 {"width", FormatNumber(width)}});
  }
  void RenderMedia(const std::string& id, const tesselo::TSRect& rect, bool repeat,
                   const Node* node, const tesselo::TSSize& max_pixel_size,
                   float opacity) override {
    // The node is recorded by its id, and a null node as "(null)", so that a missing node shows in
    // the text instead of being dereferenced.
    Record("RenderMedia", {{"id", id},
                           {"rect", FormatRect(rect)},
                           {"repeat", repeat ? "true" : "false"},
                           {"node", node ? node->id_ : "(null)"},
                           {"max-pixels", FormatNumbers({max_pixel_size.w, max_pixel_size.h})},
                           {"opacity", FormatNumber(opacity)}});
  }
  void BeginText(const std::string& id, const tesselo::TSRect& rect) override {
    Record("BeginText", {{"id", id}, {"rect", FormatRect(rect)}});
  }
  void RenderTextRun(const tesselo::TSRect& rect, const tesselo::FontSpec* font,
                     const std::string* text, size_t start, size_t end,
                     const std::vector<LayoutAction>* link_actions) override {
    // Only the box and the byte range are kept. Font, text and link actions are ignored, so a
    // change in those alone leaves the record the same; neither pointer is read.
    Record("RenderTextRun", {{"rect", FormatRect(rect)},
                             {"start", std::to_string(start)},
                             {"end", std::to_string(end)}});
  }
  void EndText() override { Record("EndText", {}); }
  void RenderTooltip(const std::string& id, const tesselo::TSRect& rect,
                     const std::string& text) override {
    Record("RenderTooltip", {{"id", id}, {"rect", FormatRect(rect)}, {"text", text}});
  }
  void RenderButton(const std::string& id, const tesselo::TSRect& rect, const std::string& src,
                    const std::string& hover_src, const std::string& pressed_src,
                    const std::string& clicked_src, bool animate_mouse_out,
                    const std::string& alt_text,
                    const std::vector<LayoutAction>& actions) override {
    // The hover, pressed and clicked sources and the animation flag are left out, and the actions
    // are reduced to their number. A test that depends on those has to extend this list.
    Record("RenderButton", {{"id", id},
                            {"rect", FormatRect(rect)},
                            {"src", src},
                            {"alt", alt_text},
                            {"actions", std::to_string(actions.size())}});
  }
  void RenderTextField(const std::string& id, const tesselo::TSRect& rect, const std::string& text,
                       const tesselo::FontSpec& font, bool action_on_enter,
                       const std::vector<LayoutAction>& actions) override {
    // Font, enter behaviour and actions are not recorded.
    Record("RenderTextField", {{"id", id}, {"rect", FormatRect(rect)}, {"text", text}});
  }
  void RenderFilterMenu(const std::string& id, const tesselo::TSRect& rect) override {
    Record("RenderFilterMenu", {{"id", id}, {"rect", FormatRect(rect)}});
  }
  void EndRender() override { Record("EndRender", {}); }

 private:
  // Takes the arguments by value and moves them into the new entry. The render overrides all
  // append here, so calls_ holds them in the order they were made.
  void Record(const char* op, std::vector<std::pair<std::string, std::string>> args) {
    calls_.push_back({op, std::move(args)});
  }
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_TESTS_LAYOUT_RECORDING_RENDER_CONTEXT_H_
