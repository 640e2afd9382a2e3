#include "core/foundation/url_template.h"

#include "core/foundation/regex.h"
#include "core/foundation/url_escape.h"

namespace tesselo {

string16 ExpandUrlTemplate(const string16& text, const std::map<string16, string16>& values) {
  string16 result = text;
  for (const auto& [key, value] : values) {
    // Escaped values hold only letters, digits, full stops and "%XX", never
    // a replacement-format character such as "$".
    result = Regex(key).Replace(result, UrlEscape(value));
  }
  return result;
}

}  // namespace tesselo
