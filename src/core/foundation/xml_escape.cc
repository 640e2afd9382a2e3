/*
 * Escaping and unescaping share one entity table, so what one writes the other reads back.
 * XmlEscape builds its result in UTF-16 and converts it once at the end; XmlUnescape is all or
 * nothing and drops its partial output when it meets something it cannot decode. Characters
 * replaced by U+FFFD are not restored on the way back.
 */
#include "core/foundation/xml_escape.h"

#include <algorithm>
#include <cstddef>

#include "core/foundation/utf.h"

namespace tesselo {

const std::map<char16, std::string>& XmlEntityMap() {
  // Initialised once, even under concurrent first calls, and never destroyed:
  // worker threads may still escape text while the process exits.
  static const std::map<char16, std::string>* const map = new std::map<char16, std::string>{
      {u'"', "&quot;"}, {u'&', "&amp;"}, {u'\'', "&#039;"}, {u'<', "&lt;"}, {u'>', "&gt;"},
  };
  return *map;
}

namespace {

bool IsHighSurrogate(char16 u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16 u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A unit XML 1.0 allows on its own (surrogate pairs are handled apart).
bool IsXmlCharUnit(char16 u) {
  return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
         (u >= 0xE000 && u <= 0xFFFD);
}

}  // namespace

std::string XmlEscape(const string16& text) {
  const auto& entities = XmlEntityMap();
  string16 escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16 u = text[i];
    // A valid pair is copied whole and the index moves past its low half; tested singly, 0xD83D
    // 0xDE00 would turn into two U+FFFD.
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      escaped.push_back(u);
      escaped.push_back(text[++i]);
      continue;
    }
    // No parser accepts these, not even as character references.
    if (!IsXmlCharUnit(u)) {
      escaped.push_back(0xFFFD);
      continue;
    }
    const auto it = entities.find(u);
    if (it == entities.end()) {
      escaped.push_back(u);
    } else {
      // Entity texts are ASCII, so each byte widens to exactly one UTF-16 unit.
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
      // Keeps the comparison inside the text: a trailing "&lt" has 3 units left, too few for the 4
      // of "&lt;".
      if (text.size() - i < entity.size()) continue;
      if (std::equal(entity.begin(), entity.end(), text.begin() + static_cast<ptrdiff_t>(i),
                     [](char e, char16 t) { return static_cast<char16>(e) == t; })) {
        out.push_back(unit);
        // The decoded unit is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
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
