/*
 * Takes the path part out of a parsed URL and unescapes it, giving an empty string for whatever it
 * refuses.
 */
#include "core/foundation/file_url.h"

#include "core/foundation/parsed_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/url_escape.h"

namespace tesselo {

string16 FileUrlToPath(const string16& url) {
  const ParsedUrl parsed(url);
  if (!(parsed.parts & ParsedUrl::kScheme) || parsed.scheme.empty()) return string16();
  if (EqualsIgnoreCase(parsed.scheme, u"file") && !parsed.authority.empty() &&
      !EqualsIgnoreCase(parsed.authority, u"localhost")) {
    return string16();
  }
  if (parsed.path.empty()) return string16();
  string16 path = UrlUnescape(parsed.path);
  // Checked after unescaping, because "%00" turns into a zero unit only then.
  if (path.find(char16(0)) != string16::npos) return string16();
  return path;
}

}  // namespace tesselo
