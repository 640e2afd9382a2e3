#include "core/foundation/parsed_url.h"

#include <cctype>
#include <string>
#include <vector>

#include "core/foundation/string_utils.h"
#include "core/foundation/url_escape.h"
#include "core/foundation/utf.h"

// The split follows the generic expression of RFC 3986, appendix B,
//   ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
// matched against the whole text, and the authority the expression
//   ^(?:(.*)@)?([^@:]*)(?::(\d*))?
// also matched whole. Both are simple enough to scan by hand, which gives the
// same groups without compiling a pattern.

namespace tesselo {

namespace {

// Each high surrogate must be followed at once by a low one, and a low one may not stand alone.
bool IsWellFormedUtf16(const string16& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16 unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// Lower-cases one unit with the C library, as the engine's case-insensitive
// comparisons do; units outside its range stay.
char16 LowerUnit(char16 unit) {
  // std::tolower is undefined for values that do not fit an unsigned char, so larger units must
  // not reach it.
  if (unit > 0xFF) return unit;
  return static_cast<char16>(std::tolower(static_cast<int>(unit)));
}



bool IsOneOf(char16 unit, const char16* set) {
  for (; *set; ++set) {
    if (unit == *set) return true;
  }
  return false;
}

}  // namespace

ParsedUrl::ParsedUrl(const string16& url) {
  parts = kPath;
  if (!IsWellFormedUtf16(url)) return;

  size_t pos = 0;
  const size_t n = url.size();

  // Scheme: one or more units up to a ":" that comes before any "/?#".
  size_t stop = 0;
  while (stop < n && !IsOneOf(url[stop], u":/?#")) ++stop;
  // A leading ":" or a "/" before the colon means no scheme, and the text stays for the later
  // parts. "localhost:80/x" does have one: scheme "localhost", path "80/x".
  if (stop > 0 && stop < n && url[stop] == u':') {
    scheme = url.substr(0, stop);
    parts |= kScheme;
    pos = stop + 1;
  }

  // `pos` is at most `n` here, so the unsigned subtraction cannot wrap.
  if (n - pos >= 2 && url[pos] == u'/' && url[pos + 1] == u'/') {
    size_t end = pos + 2;
    while (end < n && !IsOneOf(url[end], u"/?#")) ++end;
    authority = url.substr(pos + 2, end - pos - 2);
    parts |= kAuthority;
    pos = end;
  }

  size_t end = pos;
  while (end < n && !IsOneOf(url[end], u"?#")) ++end;
  path = url.substr(pos, end - pos);
  pos = end;

  if (pos < n && url[pos] == u'?') {
    end = pos + 1;
    while (end < n && url[end] != u'#') ++end;
    query = url.substr(pos + 1, end - pos - 1);
    parts |= kQuery;
    pos = end;
  }

  if (pos < n && url[pos] == u'#') {
    // Everything after the first "#" belongs here, further "#" and "?" included.
    fragment = url.substr(pos + 1);
    parts |= kFragment;
  }
}

string16 ParsedUrl::GetSchemeAndAuthority() const {
  if (!(parts & kScheme)) return string16();
  string16 out = scheme;
  if (parts & kAuthority) {
    out += u"://";
    out += authority;
  }
  return out;
}

string16 ParsedUrl::GetUrlWithoutQuery() const {
  string16 out = GetSchemeAndAuthority();
  // A URL without an authority loses its path here: "mailto:a" gives "mailto".
  const uint32_t needed = kScheme | kAuthority | kPath;
  if ((parts & needed) == needed) out += path;
  return out;
}

string16 ParsedUrl::GetUrlWithoutFragment() const {
  string16 out = GetUrlWithoutQuery();
  const uint32_t needed = kScheme | kAuthority | kPath | kQuery;
  if ((parts & needed) == needed) {
    out += u'?';
    out += query;
  }
  return out;
}

// Gives back the exact text that was parsed, as each delimiter is written only when its bit is
// set; text that was refused as malformed gives "".
string16 ParsedUrl::ToString() const {
  string16 out;
  if (parts & kScheme) {
    out += scheme;
    out += u':';
  }
  if (parts & kAuthority) {
    out += u"//";
    out += authority;
  }
  out += path;
  if (parts & kQuery) {
    out += u'?';
    out += query;
  }
  if (parts & kFragment) {
    out += u'#';
    out += fragment;
  }
  return out;
}

string16 ParsedUrl::GetSiteName() const {
  if (!(parts & kAuthority)) return string16();
  std::vector<string16> labels;
  SplitString(authority, u'.', &labels);
  if (labels.size() <= 1) return string16();
  labels.pop_back();
  static const char16* const kSecondLevel[] = {u"co", u"ac", u"com", u"net", u"org", u"edu"};
  for (const char16* label : kSecondLevel) {
    if (labels.back() == label) {
      labels.pop_back();
      // At most one such label is dropped. Going on would also call back() on an empty list for
      // "co.uk", whose only remaining label has just gone.
      break;
    }
  }
  return labels.empty() ? string16() : labels.back();
}

bool ParsedUrl::ParseAuthority(string16* user_info, string16* host, uint32_t* port) const {
  if (!(parts & kAuthority)) return false;

  // The user information runs to the last "@": the host cannot hold one.
  const size_t at = authority.rfind(u'@');
  const size_t host_start = at == string16::npos ? 0 : at + 1;
  // Searching from the host's start skips a colon inside the user information. Any second colon
  // after it lands in the port text and fails the digit check.
  const size_t colon = authority.find(u':', host_start);
  const size_t host_end = colon == string16::npos ? authority.size() : colon;
  string16 port_text;
  if (colon != string16::npos) {
    port_text = authority.substr(colon + 1);
    for (const char16 unit : port_text) {
      if (unit < u'0' || unit > u'9') return false;
    }
  }

  // Outputs are written only from here on, so a false result leaves them all untouched.
  if (user_info != nullptr) {
    *user_info = at == string16::npos ? string16() : authority.substr(0, at);
  }
  if (host != nullptr) *host = authority.substr(host_start, host_end - host_start);
  if (port != nullptr && !port_text.empty()) {
    // Read as a signed 32-bit number; text out of that range leaves the port.
    uint64_t value = 0;
    bool fits = true;
    for (const char16 unit : port_text) {
      value = value * 10 + (unit - u'0');
      // Stopping here also keeps `value` far from overflowing 64 bits. "h:2147483648" leaves
      // `*port` as it was, yet the result is true, so callers should set a default first.
      if (value > 0x7FFFFFFF) {
        fits = false;
        break;
      }
    }
    if (fits) *port = static_cast<uint32_t>(value);
  }
  return true;
}

bool ParsedUrl::GetQueryParameters(std::map<string16, string16>* parameters) const {
  std::vector<string16> pieces;
  SplitString(query, u'&', &pieces);
  for (const string16& piece : pieces) {
    if (piece.empty()) continue;
    // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c".
    const size_t equals = piece.find(u'=');
    if (equals == string16::npos) return false;
    string16 key = piece.substr(0, equals);
    // Lower-casing before the insert makes "A=1&a=2" a single entry, "a" with "2".
    for (char16& unit : key) unit = LowerUnit(unit);
    (*parameters)[key] = piece.substr(equals + 1);
  }
  return true;
}

void ParsedUrl::SetQueryParameters(const std::map<string16, string16>& parameters) {
  if (parameters.empty()) {
    // The bit must go together with the text, or ToString would still write a "?".
    parts &= ~static_cast<uint32_t>(kQuery);
    query.clear();
    return;
  }
  // Pairs already in the query are not replaced: "a=1" with {a: 2} becomes "a=1&a=2", which
  // GetQueryParameters reads as 2.
  for (const auto& [key, value] : parameters) {
    if (!query.empty()) query += u'&';
    query += UrlEscape(key);
    query += u'=';
    query += UrlEscape(value);
  }
  parts |= kQuery;
}

}  // namespace tesselo
