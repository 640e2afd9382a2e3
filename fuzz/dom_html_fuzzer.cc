// Bytes as an HTML page: parsed as pages are, searched for links and
// serialized.
#include <cstddef>
#include <cstdint>

#include "core/foundation/dom_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesselo;  // NOLINT
  DomDocumentPtr document = DomDocument::ParseHtml(data, size, u"http://example.com/page.html", 0);
  if (!document) return 0;
  DomNodeList links;
  document->GetElementsByTagName(u"a", &links);
  document->InjectScript(u"http://example.com/script.js");
  document->ToXml();
  return 0;
}
