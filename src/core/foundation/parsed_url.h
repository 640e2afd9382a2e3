#ifndef VISTRAMA_CORE_FOUNDATION_PARSED_URL_H_
#define VISTRAMA_CORE_FOUNDATION_PARSED_URL_H_

#include <cstdint>
#include <map>

#include "core/foundation/string16.h"

namespace tesselo {

// A URL split into its five generic parts (RFC 3986, appendix B):
//   [scheme ":"] ["//" authority] path ["?" query] ["#" fragment]
// A part's bit is set when the part is present in the text, even empty
// ("http://host?" has an empty query with kQuery set); the path bit is always
// set. Absent parts are empty. Nothing is unescaped. A value: any thread.
class ParsedUrl {
 public:
  enum Part : uint32_t {
    kScheme = 1,
    kAuthority = 2,
    kPath = 4,
    kQuery = 8,
    kFragment = 16,
  };

  ParsedUrl() = default;
  // Text that is not well-formed UTF-16 gives only the path bit, all parts
  // empty.
  explicit ParsedUrl(const string16& url);

  // "" without a scheme; else the scheme, then "://" and the authority when
  // there is one (a scheme alone has no colon: "about").
  string16 GetSchemeAndAuthority() const;
  // GetSchemeAndAuthority, then the path when scheme, authority and path are
  // all present.
  string16 GetUrlWithoutQuery() const;
  // GetUrlWithoutQuery, then "?" and the query when scheme, authority, path
  // and query are all present.
  string16 GetUrlWithoutFragment() const;
  // The present parts with their delimiters.
  string16 ToString() const;

  // The registered name of the site: the authority split at "." without its
  // last label and then without a "co", "ac", "com", "net", "org" or "edu"
  // label, and the label that is then last ("p.name.co.uk" gives "name").
  // Empty without an authority or with fewer than two labels.
  string16 GetSiteName() const;

  // Splits the authority as "[userinfo@]host[:port]" (the user information
  // runs to the last "@"). False without an authority or when the authority
  // does not have that form. Each non-null output receives its part; the port
  // only when a port of at most 2^31-1 is written out.
  bool ParseAuthority(string16* user_info, string16* host, uint32_t* port) const;

  // Reads "key=value" pairs separated by "&" into `parameters` (keys
  // lower-cased unit by unit, nothing unescaped, a later key replacing an
  // earlier one, empty pieces skipped). A piece without "=" stops the reading
  // with false; the pairs before it stay. True otherwise, also for no query.
  bool GetQueryParameters(std::map<string16, string16>* parameters) const;

  // Appends the pairs in key order, both sides URL-escaped, joined by "&"
  // (and by "&" to query text already there). An empty map removes the query.
  void SetQueryParameters(const std::map<string16, string16>& parameters);

  uint32_t parts = 0;
  string16 scheme;
  string16 authority;
  string16 path;
  string16 query;
  string16 fragment;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_PARSED_URL_H_
