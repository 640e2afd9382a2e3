// What the stored-object tests share: reading XML text into an element, and
// building archives by hand as the server or the database would fill them.
#ifndef VISTRAMA_TESTS_STORE_STORE_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_STORE_STORE_TEST_SUPPORT_H_

#include <initializer_list>
#include <string>
#include <utility>

#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "core/store/archive.h"

namespace tesselo {

// The root element of `xml`, or null when it does not parse.
inline DomNodePtr ParseElement(const std::string& xml) {
  DomDocumentPtr document = DomDocument::ParseXml(xml, string16(), 0);
  return document ? document->GetDocumentElement() : nullptr;
}

inline std::string ToUtf8(const string16& text) { return Utf16ToUtf8(text); }

// A loading archive holding the given text entries in order.
inline Archive LoadingArchive(std::initializer_list<std::pair<string16, string16>> entries) {
  Archive archive(false);
  for (const auto& [tag, text] : entries) archive.Insert(tag, ArchiveValue(text));
  return archive;
}

// Writes `object` into a storing archive and turns it around for loading, as
// the database does with its rows.
template <class T>
Archive StoreAndTurn(const T& object) {
  Archive archive(true);
  StoreToArchive(object, archive);
  archive.SetStoring(false);
  return archive;
}

// Texts under `tag`, in order.
inline std::vector<string16> TextsOf(const Archive& archive, const string16& tag) {
  std::vector<string16> texts;
  auto [begin, end] = archive.values().equal_range(tag);
  for (auto it = begin; it != end; ++it) {
    if (it->second.isText) texts.push_back(it->second.text);
  }
  return texts;
}

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_STORE_STORE_TEST_SUPPORT_H_
