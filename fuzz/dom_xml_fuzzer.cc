// Bytes as an XML document: parsed as the feeds and page rules are, then
// serialized.
#include <cstddef>
#include <cstdint>

#include "core/foundation/dom_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesselo;  // NOLINT
  DomDocumentPtr document =
      DomDocument::ParseXml(data, size, u"http://example.com/doc.xml", DomDocument::kMergeCdata);
  if (!document) return 0;
  document->ToXml();
  DomNodeList items;
  document->GetElementsByTagName(u"item", &items);
  return 0;
}
