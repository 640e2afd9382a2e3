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

  DomNodePtr GetDomNode() const override { return node_; }

 private:
  DomNodePtr node_;
};

// A finite number from attribute text (at most 32 units, nothing after the
// number); nothing otherwise.
bool ReadNumber(const string16& text, float* value) {
  std::string utf8;
  if (text.empty() || text.size() > 32 || !ConvertUtf16ToUtf8(text, &utf8)) return false;
  char* end = nullptr;
  const float number = std::strtof(utf8.c_str(), &end);
  if (end == utf8.c_str() || !std::isfinite(number)) return false;
  *value = number;
  return true;
}

// A non-negative size; 0 otherwise.
float ReadSize(const string16& text) {
  float value = 0.0f;
  return ReadNumber(text, &value) && value >= 0.0f ? value : 0.0f;
}

// A position; 0 otherwise.
float ReadPosition(const string16& text) {
  float value = 0.0f;
  return ReadNumber(text, &value) ? value : 0.0f;
}

}  // namespace

void DomDocumentPosix::SetScrollPosition(float x, float y) {
  scrollX_ = std::isfinite(x) ? x : 0.0f;
  scrollY_ = std::isfinite(y) ? y : 0.0f;
}

void DomNodePosix::SetScreenOffset(float x, float y) {
  screenOffsetX_ = std::isfinite(x) ? x : 0.0f;
  screenOffsetY_ = std::isfinite(y) ? y : 0.0f;
}

DomRect DomNodePosix::GetBoundingRect() {
  DomRect rect;
  if (node_->type != XML_ELEMENT_NODE || !document_) return rect;
  rect.x = ReadPosition(GetAttribute(u"left")) - document_->scroll_x() + screenOffsetX_;
  rect.y = ReadPosition(GetAttribute(u"top")) - document_->scroll_y() + screenOffsetY_;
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
