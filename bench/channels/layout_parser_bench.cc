// Reading a 500-row channel layout description into its records, from a DOM
// parsed beforehand, against libxml2's xmlReadMemory of the same bytes. The
// records are freed in each iteration, as the baseline frees its document.

#include <string>

#include "baseline.h"
#include "core/channels/layout_parser.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "libxml2_baseline.h"

namespace tesselo {
namespace {

// Times ParseLayout alone: the DOM is built once before the loop, and each iteration fills records
// from its root element. The XML text is built on first use and kept for the life of the process,
// so both sides read the same bytes. The row count drives both the generated text and the check in
// the loop, so the two cannot drift apart.
constexpr int kRows = 500;

const std::string& Description() {
  static const std::string* text = [] {
    auto* xml = new std::string("<?xml version='1.0' encoding='UTF-8'?>\n<c:layout xmlns:c='" +
                                Utf16ToUtf8(kCustomUiNamespaceUri) + "' version='1'>\n");
    *xml +=
        "  <c:wall rows='3' enableZoom='true'/>\n"
        "  <c:buttons location='ll'><c:button id='vs:home'><c:display position='0'/>"
        "<c:text title='Home'/><c:action layout='http://layouts.example.test/home'/>"
        "</c:button></c:buttons>\n"
        "  <c:list><c:header><c:text title='Channels'/></c:header>\n"
        "  <c:subheader id='vs:all'><c:text title='All channels'><c:color baseColor='#c0c0c0'/>"
        "</c:text>\n";
    // The rows go inside the subheader left open above and closed after the loop. Row 7 gets the
    // id vs:channel-7, the channel vs:c7 and the count 7, so no two rows share an id.
    for (int i = 0; i < kRows; ++i) {
      const std::string n = std::to_string(i);
      *xml += "    <c:item id='vs:channel-" + n + "' channel='vs:c" + n + "'>" +
              "<c:text title='Channel " + n + "' tooltip='Pictures of channel " + n + "' count='" +
              n + "'><c:color baseColor='#aabbcc'/></c:text>" +
              "<c:action url='feed:http://feeds.example.test/" + n + ".xml'/>" +
              "<c:initialOffset width='2' height='0'/></c:item>\n";
    }
    *xml += "  </c:subheader></c:list>\n</c:layout>\n";
    return xml;
  }();
  return *text;
}

void ParseIntoRecords(benchmark::State& state) {
  const std::string& bytes = Description();
  DomDocumentPtr document = DomDocument::ParseXml(bytes, u"http://layouts.example.test/", 0);
  // Checked before the root is fetched, which goes through this pointer.
  if (!document) {
    state.SkipWithError("the description does not parse");
    return;
  }
  const DomNodePtr root = document->GetDocumentElement();
  const LayoutBase::Params params{u"Channels", u"http://layouts.example.test/channels"};
  for (auto _ : state) {
    // A new Layout for each pass, so the counts checked below come from this pass alone.
    Layout layout;
    ParseLayout(layout, params, root);
    if (layout.list.subheaders.size() != 1 || layout.list.subheaders[0].items.size() != kRows) {
      state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(layout.list.subheaders.data());
  }
  // The rate is in bytes of XML source, although the loop itself reads only the DOM.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void ParseWithLibxml2(benchmark::State& state) { ReadWithLibxml2(state, Description()); }

VISTRAMA_BENCHMARK_WITH_BASELINE("ParseLayout/500 rows, DOM given", ParseIntoRecords, "libxml2",
                                 ParseWithLibxml2);

}  // namespace
}  // namespace tesselo
