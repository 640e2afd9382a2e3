// Escaping of the five XML special characters, and replacement of the
// characters XML 1.0 does not allow. Any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_XML_ESCAPE_H_
#define VISTRAMA_CORE_FOUNDATION_XML_ESCAPE_H_

#include <map>
#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

// The process-wide map from a special unit to its entity text: '"' "&quot;",
// '&' "&amp;", '\'' "&#039;", '<' "&lt;", '>' "&gt;". Built once on first use
// from any thread; read-only afterwards.
const std::map<char16, std::string>& XmlEntityMap();

// The UTF-8 form of the text with each special unit replaced by its entity
// and each character that XML 1.0 does not allow replaced by U+FFFD: controls
// other than tab, line feed and carriage return, U+FFFE, U+FFFF and unpaired
// surrogates. The result is always well-formed character data.
std::string XmlEscape(const string16& text);

// Replaces the five entity texts by their units. Text it cannot unescape
// comes back unchanged: any raw '<', '>', '"' or '\'' in it, or an '&' that
// does not start one of the five entity texts (so "&apos;" is not decoded).
string16 XmlUnescape(const string16& text);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_XML_ESCAPE_H_
