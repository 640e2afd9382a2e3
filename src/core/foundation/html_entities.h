// Decoding of HTML character references, and the text of HTML fragments.
// Any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_HTML_ENTITIES_H_
#define VISTRAMA_CORE_FOUNDATION_HTML_ENTITIES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "core/foundation/string16.h"

namespace tesselo {

// Decodes the 252 named references of HTML 4.01 (case-sensitive) and decimal
// ("&#233;") and hexadecimal ("&#xE9;") references. Unknown names come back
// as written; an unfinished numeric reference ("&#12x") is dropped. A numeric
// reference that is not a Unicode scalar value (a surrogate, above U+10FFFF,
// or too large to count) gives U+FFFD, and "&#0;" gives nothing, so one bad
// reference never spoils the rest of the text. References to 0x80 to 0x9F
// give windows-1252's characters ("&#150;" is U+2013), as browsers show them. Malformed UTF-16
// input gives "".
string16 DecodeHtmlEntities(const string16& text);
// The same, the result in UTF-8 (the decoder works in UTF-8): for callers
// that keep UTF-8, one conversion instead of three.
std::string DecodeHtmlEntitiesToUtf8(const string16& text);

// The same from UTF-8 (taken as it is, not checked) to UTF-8.
std::string DecodeHtmlEntitiesUtf8(std::string_view utf8);

// The text an HTML fragment shows: tags, comments and declarations ("<b>",
// "</p>", "<!-- x -->", "<!DOCTYPE x>") dropped, then the references decoded
// as by DecodeHtmlEntities. A "<" that starts no tag ("a < b") is text; a tag
// left open at the end drops the rest; quoted attribute values may hold ">".
// White space is kept as written. Malformed UTF-16 input gives "".
string16 HtmlToText(const string16& html);

// `text` as HTML text that DecodeHtmlEntities gives back unchanged: "&" as
// "&amp;", and the control units below U+0020 (which XML cannot carry, or
// reads as white space) as decimal references ("&#9;"). Everything else is
// left as it is.
string16 EncodeHtmlText(const string16& text);

// The code point of the HTML 4.01 named reference `name` without "&" and ";"
// ("eacute" gives 233), matched case-sensitively; 0 for any other name.
uint32_t LookupHtmlEntity(std::string_view name);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_HTML_ENTITIES_H_
