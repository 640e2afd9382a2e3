// Runs every layout fixture in tests/layout/fixtures: one case per file.
//
// A fixture is a `fixture` element (no namespace) with the available size
// (width, height) holding, in any order:
//   <image id="..." width="..." height="..."/>  an image size the measuring
//       context answers for that node id (else 4 x 3);
//   <filter-menu width="..." height="..."/>    the system property values
//       the measurement carries;
//   <layout>: the layout document's xul:window;
//   <expect width="..." height="...">: the measured size, then one
//       <entry id="..." rect="x y w h"/> per z-order entry in draw order, and
//       optionally <render> with the render calls, one element per call named
//       after the operation, its arguments as attributes, and per
//       description <text id="..." truncated="true|false"> with one <line>
//       per line of its text box, each holding <item x="..." text="..."/>
//       per item (an embedded node's text is "[" its id "]").
// The root is measured with minimum (0, 0, 0, 0) and maximum (0, 0, W, H);
// numbers compare within 0.01. A mismatch prints what the layout gave as
// fixture text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/text_break_locator.h"
#include "core/foundation/utf.h"
#include "core/layout/layout_context.h"
#include "core/layout/layout_parser.h"
#include "core/layout/node.h"
#include "core/layout/text_box_rendering.h"
#include "layout/recording_render_context.h"
#include "platform/linux/text_break_locator_icu.h"

namespace vistrama_layout {
namespace {

using tesselo::DomNodePtr;
using tesselo::string16;

constexpr float kTolerance = 0.01f;

std::string Attribute(const DomNodePtr& element, const char16_t* name) {
  return tesselo::Utf16ToUtf8(element->GetAttribute(name));
}

float NumberAttribute(const DomNodePtr& element, const char16_t* name) {
  return std::stof("0" + Attribute(element, name));
}

std::vector<DomNodePtr> ChildElements(const DomNodePtr& node) {
  std::vector<DomNodePtr> children;
  for (DomNodePtr child = node->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    children.push_back(child);
  }
  return children;
}

// The numbers of a text made only of numbers separated by spaces.
bool ReadNumbers(const std::string& text, std::vector<float>* numbers) {
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return false;
    numbers->push_back(value);
  }
  return !numbers->empty();
}

bool SameValue(const std::string& expected, const std::string& got) {
  if (expected == got) return true;
  std::vector<float> a;
  std::vector<float> b;
  if (!ReadNumbers(expected, &a) || !ReadNumbers(got, &b) || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::fabs(a[i] - b[i]) > kTolerance) return false;
  }
  return true;
}

// The call element names the operation and gives every argument the
// recorder names.
bool SameCall(const DomNodePtr& expected, const RecordedCall& got) {
  if (tesselo::Utf16ToUtf8(expected->GetLocalName()) != got.op) return false;
  for (const auto& [name, value] : got.args) {
    const string16 name16 = tesselo::Utf8ToUtf16(name);
    if (!expected->HasAttribute(name16)) return false;
    if (!SameValue(tesselo::Utf16ToUtf8(expected->GetAttribute(name16)), value)) return false;
  }
  return true;
}

struct Expected {
  tesselo::TSSize size;
  std::vector<std::pair<std::string, std::string>> entries;  // id, rect
  bool hasRender = false;
  std::vector<DomNodePtr> calls;
  std::vector<DomNodePtr> texts;
};

// A text box as the fixture writes it, for the description with id.
std::string TextBoxText(const std::string& id, const TextBoxRendering* box) {
  if (!box) return "  <text id=\"" + EscapeXml(id) + "\"/>\n";
  std::string text = "  <text id=\"" + EscapeXml(id) + "\" truncated=\"" +
                     (box->truncated_ ? "true" : "false") + "\">\n";
  for (const LineRendering* line : box->lines_) {
    text += "    <line>";
    for (const LineItem* item : line->items_) {
      const std::string shown =
          item->embedded ? "[" + item->embedded->id_ + "]"
                         : item->segment->text->substr(item->start, item->end - item->start);
      text += "<item x=\"" + FormatNumber(item->x) + "\" text=\"" + EscapeXml(shown) + "\"/>";
    }
    text += "</line>\n";
  }
  return text + "  </text>\n";
}

// The expected text element in the form TextBoxText writes, for comparing.
std::string ExpectedTextBoxText(const DomNodePtr& text_element) {
  const std::string id = Attribute(text_element, u"id");
  if (!text_element->HasAttribute(u"truncated")) return "  <text id=\"" + EscapeXml(id) + "\"/>\n";
  std::string text = "  <text id=\"" + EscapeXml(id) + "\" truncated=\"" +
                     Attribute(text_element, u"truncated") + "\">\n";
  for (const DomNodePtr& line : ChildElements(text_element)) {
    text += "    <line>";
    for (const DomNodePtr& item : ChildElements(line)) {
      text += "<item x=\"" + FormatNumber(NumberAttribute(item, u"x")) + "\" text=\"" +
              EscapeXml(Attribute(item, u"text")) + "\"/>";
    }
    text += "</line>\n";
  }
  return text + "  </text>\n";
}

Expected ReadExpected(const DomNodePtr& expect) {
  Expected expected;
  expected.size = {NumberAttribute(expect, u"width"), NumberAttribute(expect, u"height")};
  for (const DomNodePtr& child : ChildElements(expect)) {
    const string16 name = child->GetLocalName();
    if (name == u"entry") {
      expected.entries.emplace_back(Attribute(child, u"id"), Attribute(child, u"rect"));
    } else if (name == u"render") {
      expected.hasRender = true;
      expected.calls = ChildElements(child);
    } else if (name == u"text") {
      expected.texts.push_back(child);
    }
  }
  return expected;
}

std::string ActualText(const tesselo::TSSize& size, const std::vector<ZOrderEntry>& entries,
                       const std::vector<RecordedCall>& calls, const std::string& texts) {
  std::string text =
      "<expect width=\"" + FormatNumber(size.w) + "\" height=\"" + FormatNumber(size.h) + "\">\n";
  for (const ZOrderEntry& entry : entries) {
    text += "  <entry id=\"" + EscapeXml(entry.node->id_) + "\" rect=\"" + FormatRect(entry.rect) +
            "\"/>\n";
  }
  text += "  <render>\n";
  for (const RecordedCall& call : calls) text += "    " + FormatCall(call) + "\n";
  return text + "  </render>\n" + texts + "</expect>\n";
}

std::vector<std::string> ListFixtures() {
  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator(VISTRAMA_LAYOUT_FIXTURE_DIR)) {
    if (file.path().extension() == ".xml") names.push_back(file.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class LayoutFixtureTest : public ::testing::TestWithParam<std::string> {
 protected:
  tesselo::TextBreakLocatorIcu icu_;
  tesselo::TextBreakLocator::ScopedInstall breaks_{&icu_};
};

TEST_P(LayoutFixtureTest, MeasuresAndRendersAsExpected) {
  const std::string path = std::string(VISTRAMA_LAYOUT_FIXTURE_DIR) + "/" + GetParam() + ".xml";
  std::ifstream file(path);
  std::stringstream bytes;
  bytes << file.rdbuf();
  tesselo::DomDocumentPtr document = tesselo::DomDocument::ParseXml(bytes.str(), u"", 0);
  ASSERT_TRUE(document) << path;
  const DomNodePtr fixture = document->GetDocumentElement();
  ASSERT_EQ(fixture->GetLocalName(), u"fixture");

  RecordingRenderContext recorder;
  LayoutSystemProperties system_properties;
  DomNodePtr window;
  DomNodePtr expect;
  for (const DomNodePtr& child : ChildElements(fixture)) {
    const string16 name = child->GetLocalName();
    if (name == u"image") {
      recorder.imageSizes_[Attribute(child, u"id")] = {NumberAttribute(child, u"width"),
                                                       NumberAttribute(child, u"height")};
    } else if (name == u"filter-menu") {
      system_properties.filterMenuSize = {NumberAttribute(child, u"width"),
                                          NumberAttribute(child, u"height")};
    } else if (name == u"layout") {
      window = child->GetFirstChildElement();
    } else if (name == u"expect") {
      expect = child;
    }
  }
  ASSERT_TRUE(window && expect) << "a fixture needs <layout> and <expect>";
  std::shared_ptr<VsLayout> layout = ParseLayout(window, u"http://fixtures.test/", u"");
  ASSERT_TRUE(layout) << "the layout does not parse";

  LayoutContext context(&recorder);
  context.set_system_properties(system_properties);
  LayoutBounds bounds;
  bounds.maximum.size = {NumberAttribute(fixture, u"width"), NumberAttribute(fixture, u"height")};
  LayoutMetrics metrics;
  context.Measure(layout->root, bounds, metrics);
  context.Render({{}, metrics.size});
  const std::vector<RecordedCall> first_render = recorder.calls_;
  recorder.calls_.clear();
  context.Render({{}, metrics.size});

  // Rendering reads the record and changes nothing: a second render repeats
  // the first.
  ASSERT_EQ(first_render.size(), recorder.calls_.size());
  for (size_t i = 0; i < first_render.size(); ++i) {
    EXPECT_EQ(FormatCall(first_render[i]), FormatCall(recorder.calls_[i])) << "call " << i;
  }

  const Expected expected = ReadExpected(expect);
  const std::vector<ZOrderEntry> entries = context.DrawOrder();
  bool same = std::fabs(expected.size.w - metrics.size.w) <= kTolerance &&
              std::fabs(expected.size.h - metrics.size.h) <= kTolerance &&
              expected.entries.size() == entries.size();
  for (size_t i = 0; same && i < entries.size(); ++i) {
    same = expected.entries[i].first == entries[i].node->id_ &&
           SameValue(expected.entries[i].second, FormatRect(entries[i].rect));
  }
  if (expected.hasRender) {
    same = same && expected.calls.size() == first_render.size();
    for (size_t i = 0; same && i < first_render.size(); ++i) {
      same = SameCall(expected.calls[i], first_render[i]);
    }
  }
  std::string texts;
  for (const DomNodePtr& text : expected.texts) {
    const std::string id = Attribute(text, u"id");
    const std::string got = TextBoxText(id, context.FindTextBoxById(id));
    same = same && got == ExpectedTextBoxText(text);
    texts += got;
  }
  EXPECT_TRUE(same) << GetParam() << " gave:\n"
                    << ActualText(metrics.size, entries, first_render, texts);
}

std::string FixtureTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LayoutFixtureTest, ::testing::ValuesIn(ListFixtures()),
                         FixtureTestName);

}  // namespace
}  // namespace vistrama_layout
