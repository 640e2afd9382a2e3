#include "core/foundation/xml_escape.h"

#include <algorithm>
#include <cstddef>

#include "core/foundation/utf.h"

namespace tesselo {

const std::map<char16, std::string>& XmlEntityMap() {
  // A function-local static is initialised once, even under concurrent
  // first calls.
  static const std::map<char16, std::string> map = {
      {u'"', "&quot;"}, {u'&', "&amp;"}, {u'\'', "&#039;"}, {u'<', "&lt;"}, {u'>', "&gt;"},
  };
  return map;
}

std::string XmlEscape(const string16& text) {
  const auto& entities = XmlEntityMap();
  string16 escaped;
  escaped.reserve(text.size());
  for (char16 u : text) {
    const auto it = entities.find(u);
    if (it == entities.end()) {
      escaped.push_back(u);
    } else {
      escaped.append(it->second.begin(), it->second.end());
    }
  }
  return Utf16ToUtf8(escaped);
}

string16 XmlUnescape(const string16& text) {
  const auto& entities = XmlEntityMap();
  string16 out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char16 u = text[i];
    if (u == u'<' || u == u'>' || u == u'"' || u == u'\'') return text;
    if (u != u'&') {
      out.push_back(u);
      ++i;
      continue;
    }
    bool matched = false;
    for (const auto& [unit, entity] : entities) {
      if (text.size() - i < entity.size()) continue;
      if (std::equal(entity.begin(), entity.end(), text.begin() + static_cast<ptrdiff_t>(i),
                     [](char e, char16 t) { return static_cast<char16>(e) == t; })) {
        out.push_back(unit);
        i += entity.size();
        matched = true;
        break;
      }
    }
    if (!matched) return text;
  }
  return out;
}

}  // namespace tesselo
