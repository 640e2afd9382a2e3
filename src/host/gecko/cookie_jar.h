// The engine's own cookie store, apart from the browser's: named values per
// domain that page script reads and writes through its page's "cookieJar"
// object, and the host object's launch counters.
//
// Session cookies live in memory for the life of the process. A persistent
// cookie N of domain D is two rows of the settings store's table "Cookies"
// under group D: N + "_value" (the value) and N + "_expiretime" (decimal
// milliseconds since 1970, or "-1" for never). Keys are matched whole and
// ignoring case; writing or deleting a cookie removes every case variant of
// its rows, so no older spelling can answer for it later.
#ifndef VISTRAMA_HOST_GECKO_COOKIE_JAR_H_
#define VISTRAMA_HOST_GECKO_COOKIE_JAR_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "core/foundation/object_wrapper.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"

namespace tesselo {

class Storage;

// Main thread only: the session cookies are not locked. Expiries are read
// against GetUnixTimeMs (the installed WallClock).
class CookieJar {
 public:
  // Longest texts taken from page script, in UTF-16 units; longer ones are
  // cut (never inside a surrogate pair).
  static constexpr size_t kMaxDomainLength = 4096;
  static constexpr size_t kMaxNameLength = 128;
  static constexpr size_t kMaxValueLength = 16384;

  // What pages that are not trusted may keep, session and persistent cookies
  // each: per domain at most kMaxCookiesPerDomain cookies of at most
  // kMaxBytesPerDomain, and kMaxBytesInAll over every domain. Sizes are the
  // UTF-8 bytes of what is kept: name and value of a session cookie, keys and
  // values of a persistent cookie's rows.
  static constexpr size_t kMaxCookiesPerDomain = 50;
  static constexpr uint64_t kMaxBytesPerDomain = 256 * 1024;
  static constexpr uint64_t kMaxBytesInAll = 4 * 1024 * 1024;

  // Expiry -1 never expires; 0 given to SetCookie makes a session cookie. A
  // stored expiry later than now is valid; 0, -2 and every other value count
  // as expired.
  static constexpr int64_t kNeverExpires = -1;
  static constexpr int64_t kSessionCookie = 0;

  // Over `store`; null means Storage::Instance() at each use. The caller
  // keeps the store alive.
  explicit CookieJar(Storage* store = nullptr);
  virtual ~CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // The process's jar over the process's store: made on first use, on the
  // main thread (the page object's built-ins), never destroyed.
  static CookieJar* Instance();

  // Looks for the session cookie `name` of `domain`, then of each parent
  // domain (the text after the first "." while that still holds a "."), then
  // for a persistent one the same way. A persistent cookie found expired has
  // its rows removed where it was found and the search goes on. A persistent
  // cookie with an empty value is never found. False, with *value emptied,
  // when nothing valid is found. Names of session cookies match exactly.
  bool GetCookie(const string16& domain, const string16& name, string16* value);
  // Stores the cookie under `domain` without a leading "*." or "."; replaces
  // the session and the persistent cookie of that name. Expiry 0 keeps it for
  // the session (true); any other expiry writes both rows, and when either
  // write fails removes both and answers false.
  bool SetCookie(const string16& domain, const string16& name, int64_t expire_time,
                 const string16& value);
  // SetCookie within the quotas of a page that is not trusted: false, and
  // nothing changed, when the cookie would take its domain or the jar past
  // them (the cookie it replaces not counted).
  bool SetCookieWithinQuota(const string16& domain, const string16& name, int64_t expire_time,
                            const string16& value);
  // With `session`: erases the session cookie (true when there was one).
  // Without: removes the persistent rows, true when every removal ran.
  bool DeleteCookie(const string16& domain, const string16& name, bool session);
  // Adds one to the decimal count kept in the cookie (none counts as 0) and
  // stores it for ever. False, nothing stored, when the cookie holds no
  // 32-bit unsigned count or the count is at its largest.
  bool IncrementCounter(const string16& domain, const string16& name);

  // Whether the page at `page_url` may read and write cookies of `domain`:
  // a trusted page (IsTrustedUrl without the local machine) any domain;
  // every page the domain "shared"; other pages a domain (less a leading "*."
  // or ".") that has a site name (ParsedUrl::GetSiteName, trailing dots
  // aside: never "com", "co.uk" or a single label) and that the page's host
  // equals or ends with after a "." (ignoring case; a host that is an address
  // only by equality).
  bool IsAccessAllowed(const string16& page_url, const string16& domain);

  // The "cookieJar" object of the page at `page_url`:
  // "getCookie"(domain, name) answers the value as a string, or null;
  // "setCookie"(domain, name, expiry, value) stores the cookie and answers
  // null. Exactly two and four arguments; texts are read only from strings
  // (anything else reads as empty) and cut to the limits; the expiry must be
  // an integer, a boolean or a finite double within the 64-bit range
  // (truncated), else nothing is stored. Domains the page may not use are
  // neither read nor written, and pages that are not trusted write within
  // the quotas. The object answers null once the jar is gone.
  ObjectWrapperPtr GetScriptObject(const string16& page_url);

 private:
  using SessionCookies = std::multimap<string16, std::pair<string16, string16>>;

  Storage* store() const;
  SessionCookies::iterator FindSession(const string16& domain, const string16& name);
  bool EraseSession(const string16& domain, const string16& name);
  // Writes the cookie under the normalized `domain`.
  bool StoreCookie(const string16& domain, const string16& name, int64_t expire_time,
                   const string16& value);
  bool FitsQuota(const string16& domain, const string16& name, int64_t expire_time,
                 const string16& value);

  Storage* const store_;
  SessionCookies sessionCookies_;
  WeakPtrFactory<CookieJar> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_COOKIE_JAR_H_
