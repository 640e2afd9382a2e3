// Parsing a 200-node layout document with text into its node tree (runs and
// line-break segments included: the parser leaves the segments to the first
// measure, so they are cut here), from a DOM parsed beforehand, against
// libxml2's xmlReadMemory of the same bytes. The layout is freed in each
// iteration, as the baseline frees its document.

#include <string>

#include "baseline.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/text_break_locator.h"
#include "core/foundation/utf.h"
#include "core/foundation/xsl_transform.h"
#include "core/layout/layout_parser.h"
#include "core/layout/node.h"
#include "core/layout/text_nodes.h"
#include "libxml2_baseline.h"
#include "platform/linux/text_break_locator_icu.h"

namespace vistrama_layout {
namespace {

constexpr int kRows = 20;  // ten nodes a row

const std::string& Document() {
  static const std::string* text = [] {
    auto* xml = new std::string(
        "<?xml version='1.0' encoding='UTF-8'?>\n<xul:window xmlns:xul='" +
        tesselo::Utf16ToUtf8(kXulNamespaceUri) + "' xmlns:h='" +
        tesselo::Utf16ToUtf8(kXhtmlNamespaceUri) + "' xmlns:vs='" +
        tesselo::Utf16ToUtf8(tesselo::kLayoutNamespaceUri) +
        "' style='-vs-enable-interactive-mode:true'>\n<xul:vbox id='root' flex='1'>\n");
    for (int i = 0; i < kRows; ++i) {
      const std::string n = std::to_string(i);
      *xml += "  <xul:hbox id='row" + n + "' align='center' style='height:40;padding:2'>" +
              "<xul:image src='thumbs/" + n + ".jpg' style='width:32;height:32'/>" +
              "<xul:description id='d" + n + "' flex='1' style='font-size:12;color:#ddd'>" +
              "Item " + n + " of the feed, with <h:b>bold</h:b> words and a " + "<h:a href='item/" +
              n + "'>link<vs:set-property name='seen' value='1'/></h:a>" +
              " to the page.</xul:description>" + "<vs:button src='b.png' href='open/" + n +
              "'><vs:call-method name='m'>" + "<vs:argument value='" + n +
              "'/></vs:call-method></vs:button></xul:hbox>\n";
    }
    *xml += "</xul:vbox>\n</xul:window>\n";
    return xml;
  }();
  return *text;
}

void ParseIntoNodes(benchmark::State& state) {
  tesselo::TextBreakLocatorIcu icu;
  tesselo::TextBreakLocator::ScopedInstall install(&icu);
  const std::string& bytes = Document();
  tesselo::DomDocumentPtr document =
      tesselo::DomDocument::ParseXml(bytes, u"http://layouts.example.test/", 0);
  if (!document) {
    state.SkipWithError("the document does not parse");
    return;
  }
  const tesselo::DomNodePtr root = document->GetDocumentElement();
  for (auto _ : state) {
    std::shared_ptr<VsLayout> layout = ParseLayout(root, u"http://layouts.example.test/", u"");
    if (!layout || layout->root->children_.size() != kRows) state.SkipWithError("wrong layout");
    for (const TextContainerNode* text : layout->textRoots) GetPreparedRuns(text);
    benchmark::DoNotOptimize(layout.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void ParseWithLibxml2(benchmark::State& state) { ReadWithLibxml2(state, Document()); }

VISTRAMA_BENCHMARK_WITH_BASELINE("ParseLayout/200 nodes with text, DOM given", ParseIntoNodes,
                                 "libxml2", ParseWithLibxml2);

}  // namespace
}  // namespace vistrama_layout
