// What a live page's DOM gives beyond the document, stood in for on libxml2
// documents.
#include "core/foundation/dom_node_posix.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/foundation/in_memory_variant.h"
#include "core/foundation/utf.h"

namespace tesselo {

namespace {

// A script value of the DOM-node kind; it keeps its node alive, as a page's
// script wrapper keeps its element.
class DomNodeVariant : public InMemoryVariant {
 public:
  explicit DomNodeVariant(DomNodePtr node)
      : InMemoryVariant(Variant::kTypeDomNode), node_(std::move(node)) {}

 private:
  DomNodePtr node_;
};

// A non-negative finite size from attribute text; 0 otherwise.
float ReadSize(const string16& text) {
  std::string utf8;
  if (text.empty() || text.size() > 32 || !ConvertUtf16ToUtf8(text, &utf8)) return 0.0f;
  char* end = nullptr;
  const float value = std::strtof(utf8.c_str(), &end);
  if (end == utf8.c_str() || !std::isfinite(value) || value < 0.0f) return 0.0f;
  return value;
}

}  // namespace

DomRect DomNodePosix::GetBoundingRect() {
  DomRect rect;
  if (node_->type != XML_ELEMENT_NODE) return rect;
  rect.width = ReadSize(GetAttribute(u"width"));
  rect.height = ReadSize(GetAttribute(u"height"));
  return rect;
}

std::shared_ptr<Variant> DomNodePosix::ToVariant() {
  if (auto value = scriptValue_.lock()) return value;
  auto value = std::make_shared<DomNodeVariant>(shared_from_this());
  scriptValue_ = value;
  return value;
}

}  // namespace tesselo
