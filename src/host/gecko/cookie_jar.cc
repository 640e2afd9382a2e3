/*
 * Keeps cookies for pages in two places: session cookies in memory, and persistent ones as pairs
 * of rows in the store, grouped by domain. A write goes through StoreCookie, which first removes
 * the cookie of that name in both places, so a name has one kind per domain. A read looks through
 * the session cookies of the domain and its parents before it turns to the store. Page script
 * comes in through GetScriptObject, whose methods apply the access check and, for some pages, the
 * quota. The public operations belong to the main thread.
 */
#include "host/gecko/cookie_jar.h"

#include <cmath>
#include <vector>

#include "core/foundation/clock.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/property_list.h"
#include "core/foundation/storage.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/variant.h"

namespace tesselo {

namespace {

// A persistent cookie "a" is the two rows "a_value" and "a_expiretime" in the group of its domain;
// neither row counts as a cookie alone.
constexpr char16_t kTable[] = u"Cookies";
constexpr char16_t kValueSuffix[] = u"_value";
constexpr char16_t kExpirySuffix[] = u"_expiretime";
// The expiry of a row not yet seen.
constexpr int64_t kUnseenExpiry = -2;

bool IsHighSurrogate(char16 unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The first `limit` units, one fewer when the cut would split a surrogate
// pair: the store refuses text that is not valid UTF-16.
string16 CutText(const string16& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  // With a limit of 3, two letters followed by a surrogate pair are cut to the two letters, as
  // unit 3 is only the first half of the pair.
  if (end > 0 && IsHighSurrogate(text[end - 1])) --end;
  return text.substr(0, end);
}

// Strips one leading "*." or ".", so "*.a.com" and ".a.com" share the cookies of "a.com".
string16 NormalizeDomain(const string16& domain) {
  if (StartsWithIgnoreCase(domain, u"*.")) return domain.substr(2);
  if (StartsWith(domain, u".")) return domain.substr(1);
  return domain;
}

// The domain, then each parent while the rest still holds a ".": a.b.c.d,
// b.c.d, c.d; a bare last label is never searched.
std::vector<string16> DomainAndParents(const string16& domain) {
  // The domain itself is always the first entry, so a name without a dot, such as "shared", is
  // still searched.
  std::vector<string16> domains{domain};
  string16 current = domain;
  for (;;) {
    const size_t dot = current.find(u'.');
    if (dot == string16::npos) break;
    string16 parent = current.substr(dot + 1);
    if (parent.find(u'.') == string16::npos) break;
    domains.push_back(parent);
    current = std::move(parent);
  }
  return domains;
}

// UTF-8 bytes of valid text (a lone surrogate counted as three).
uint64_t Utf8Bytes(const string16& text) {
  uint64_t bytes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16 unit = text[i];
    if (unit < 0x80) {
      bytes += 1;
    } else if (unit < 0x800) {
      bytes += 2;
    } else if (IsHighSurrogate(unit) && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

// Whether `domain` names a site (not a public suffix such as "com" or
// "co.uk", nor a single label): pages may then share cookies under it.
bool HasSiteName(const string16& domain) {
  string16 name = domain;
  while (!name.empty() && name.back() == u'.') name.pop_back();
  for (const char16 unit : name) {
    if (unit < 0x20 || unit == 0x7F) return false;
  }
  // Only a text that is the whole authority is a host name at all.
  const ParsedUrl parsed(u"http://" + name);
  // A text such as "a.com/x" parses to a shorter authority than the whole name and fails the
  // comparison.
  return parsed.authority == name && !parsed.GetSiteName().empty();
}

// A dotted IPv4 address or an IPv6 literal: its suffixes name no site.
bool IsAddress(const string16& host) {
  bool digits_only = !host.empty();
  for (const char16 unit : host) {
    if (unit == u':') return true;
    if (unit != u'.' && (unit < u'0' || unit > u'9')) digits_only = false;
  }
  return digits_only;
}

bool IsKeyOf(const string16& key, const string16& value_key, const string16& expiry_key) {
  return EqualsIgnoreCase(key, value_key) || EqualsIgnoreCase(key, expiry_key);
}

// The persistent cookie `name` of `domain`: true with value and expiry once a
// row gave a non-empty value and another an expiry.
bool ReadPersistent(Storage* store, const string16& domain, const string16& name, string16* value,
                    int64_t* expiry) {
  PropertyList rows;
  if (!store || !store->GetGroup(kTable, domain, &rows)) return false;
  const string16 value_key = name + kValueSuffix;
  const string16 expiry_key = name + kExpirySuffix;
  string16 found_value;
  int64_t found_expiry = kUnseenExpiry;
  // Seen apart from the value: a stored "-2" is an expired cookie like any
  // other, not one whose expiry row is missing.
  bool expiry_seen = false;
  for (const auto& [key, text] : rows) {
    if (EqualsIgnoreCase(key, value_key)) {
      found_value = text;
    } else if (EqualsIgnoreCase(key, expiry_key)) {
      expiry_seen = StringToInt64(text, &found_expiry) || expiry_seen;
    }
    // Rows may come in either order, so the test runs after each one and the search ends as soon
    // as both halves are held.
    if (expiry_seen && !found_value.empty()) {
      *value = found_value;
      *expiry = found_expiry;
      return true;
    }
  }
  return false;
}

// Removes both rows of `name` under `domain` in every spelling of their keys;
// true when every removal ran.
bool RemovePersistent(Storage* store, const string16& domain, const string16& name) {
  if (!store) return false;
  const string16 value_key = name + kValueSuffix;
  const string16 expiry_key = name + kExpirySuffix;
  bool ok = store->Delete(kTable, domain, value_key);
  // Delete stands before `&& ok` so that it runs even after an earlier failure; the other way
  // round, one failed removal would leave the remaining rows in place.
  ok = store->Delete(kTable, domain, expiry_key) && ok;
  PropertyList rows;
  store->GetGroup(kTable, domain, &rows);
  // Readers match keys without regard to case, so a row spelled "A_VALUE" would bring cookie "a"
  // back if only the exact keys were deleted.
  for (const auto& row : rows) {
    if (row.first != value_key && row.first != expiry_key &&
        IsKeyOf(row.first, value_key, expiry_key)) {
      ok = store->Delete(kTable, domain, row.first) && ok;
    }
  }
  return ok;
}

// The expiry a script gives: integers and booleans as they are, doubles when
// finite and within the 64-bit range (truncated); nothing for anything else.
bool ReadScriptExpiry(const VariantPtr& value, int64_t* expiry) {
  if (!value) return false;
  switch (value->GetType()) {
    case Variant::kTypeInt32:
    case Variant::kTypeUint32:
    case Variant::kTypeInt64:
    case Variant::kTypeBool:
      *expiry = value->GetInt64();
      return true;
    case Variant::kTypeUint64: {
      const uint64_t number = value->GetUint64();
      // A larger number would turn negative in the cast and be taken for a different expiry.
      if (number > static_cast<uint64_t>(INT64_MAX)) return false;
      *expiry = static_cast<int64_t>(number);
      return true;
    }
    case Variant::kTypeDouble: {
      const double number = value->GetDouble();
      // 2^63 itself is out of range; every double below it converts.
      if (!std::isfinite(number) || number >= 9223372036854775808.0 ||
          number < -9223372036854775808.0) {
        return false;
      }
      *expiry = static_cast<int64_t>(number);
      return true;
    }
    default:
      return false;
  }
}

// The limit counts UTF-16 units of the converted text, not bytes.
string16 ScriptText(const VariantPtr& value, size_t limit) {
  string16 text;
  GetVariantString(value, &text);
  return CutText(text, limit);
}

}  // namespace

CookieJar::CookieJar(Storage* store) : store_(store) { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

CookieJar::~CookieJar() = default;

CookieJar* CookieJar::Instance() {
  static CookieJar* const jar = new CookieJar();
  return jar;
}

// Looked up on each call, so a jar made without a store uses whatever Storage::Instance() gives at
// that moment. Callers check the result for null.
Storage* CookieJar::store() const { return store_ ? store_ : Storage::Instance(); }

// The map is keyed by domain and may hold many cookies under one key, so the name is compared
// entry by entry, case included. At most one entry can match, as StoreCookie erases the old one
// before it adds another.
CookieJar::SessionCookies::iterator CookieJar::FindSession(const string16& domain,
                                                           const string16& name) {
  auto [it, end] = sessionCookies_.equal_range(domain);
  for (; it != end; ++it) {
    if (it->second.first == name) return it;
  }
  return sessionCookies_.end();
}

bool CookieJar::EraseSession(const string16& domain, const string16& name) {
  auto it = FindSession(domain, name);
  if (it == sessionCookies_.end()) return false;
  sessionCookies_.erase(it);
  return true;
}

bool CookieJar::GetCookie(const string16& domain, const string16& name, string16* value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const std::vector<string16> domains = DomainAndParents(domain);
  // Every candidate is tried in memory before the store is read, so a session cookie on "b.c" wins
  // over a persistent one on "a.b.c". A domain given as "*.a.com" still finds "a.com", which is
  // its parent in the list.
  for (const string16& candidate : domains) {
    auto it = FindSession(candidate, name);
    if (it != sessionCookies_.end()) {
      *value = it->second.second;
      return true;
    }
  }
  Storage* const persistent = store();
  // Read once, so all candidates are judged against the same moment. A cookie whose expiry equals
  // it has already expired.
  const int64_t now = GetUnixTimeMs();
  for (const string16& candidate : domains) {
    string16 found;
    int64_t expiry = kUnseenExpiry;
    if (!ReadPersistent(persistent, candidate, name, &found, &expiry)) continue;
    if (expiry == kNeverExpires || expiry > now) {
      *value = found;
      return true;
    }
    // Expired: gone from where it lay; a parent may still hold a valid one.
    RemovePersistent(persistent, candidate, name);
  }
  value->clear();
  return false;
}

bool CookieJar::SetCookie(const string16& domain, const string16& name, int64_t expire_time,
                          const string16& value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return StoreCookie(NormalizeDomain(domain), name, expire_time, value);
}

bool CookieJar::SetCookieWithinQuota(const string16& domain, const string16& name,
                                     int64_t expire_time, const string16& value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Normalized before the check so that the quota is measured on the same group the cookie is then
  // written to.
  const string16 normalized = NormalizeDomain(domain);
  if (!FitsQuota(normalized, name, expire_time, value)) return false;
  return StoreCookie(normalized, name, expire_time, value);
}

// Expects a domain that is already normalized. Returns true for a session cookie, and for a
// persistent one only when both rows were written.
bool CookieJar::StoreCookie(const string16& domain, const string16& name, int64_t expire_time,
                            const string16& value) {
  Storage* const persistent = store();
  if (expire_time == kSessionCookie) {
    RemovePersistent(persistent, domain, name);
    EraseSession(domain, name);
    sessionCookies_.emplace(domain, std::make_pair(name, value));
    return true;
  }
  // A session cookie left here would hide the new persistent one, since GetCookie looks in memory
  // first. The old cookie is gone even if the write below fails.
  EraseSession(domain, name);
  RemovePersistent(persistent, domain, name);
  if (!persistent) return false;
  const string16 value_key = name + kValueSuffix;
  const string16 expiry_key = name + kExpirySuffix;
  if (persistent->Set(kTable, domain, value_key, value) &&
      persistent->Set(kTable, domain, expiry_key, Int64ToString16(expire_time))) {
    return true;
  }
  // Takes back a half-written pair, such as a value row whose expiry could not be stored.
  persistent->Delete(kTable, domain, value_key);
  persistent->Delete(kTable, domain, expiry_key);
  return false;
}

// Works out the totals as they would be after the write, leaving out the cookie being replaced,
// and compares them with the limits. Session and persistent cookies are measured separately, so
// neither kind uses up the other's room.
bool CookieJar::FitsQuota(const string16& domain, const string16& name, int64_t expire_time,
                          const string16& value) {
  if (expire_time == kSessionCookie) {
    const uint64_t size = Utf8Bytes(name) + Utf8Bytes(value);
    // Starts at 1 for the new cookie: a domain with three other cookies reaches 4, whether or not
    // this one replaces an older value.
    size_t count = 1;
    uint64_t domain_bytes = size;
    uint64_t all_bytes = size;
    for (const auto& [cookie_domain, cookie] : sessionCookies_) {
      const bool same_domain = cookie_domain == domain;
      if (same_domain && cookie.first == name) continue;  // replaced
      const uint64_t bytes = Utf8Bytes(cookie.first) + Utf8Bytes(cookie.second);
      all_bytes += bytes;
      if (same_domain) {
        ++count;
        domain_bytes += bytes;
      }
    }
    return count <= kMaxCookiesPerDomain && domain_bytes <= kMaxBytesPerDomain &&
           all_bytes <= kMaxBytesInAll;
  }
  Storage* const persistent = store();
  if (!persistent) return false;
  const string16 value_key = name + kValueSuffix;
  const string16 expiry_key = name + kExpirySuffix;
  // Keys count too. Name "a", value "xy" and a 13-digit expiry take 7 + 2 + 12 + 13 = 34 bytes.
  const uint64_t size = Utf8Bytes(value_key) + Utf8Bytes(value) + Utf8Bytes(expiry_key) +
                        Utf8Bytes(Int64ToString16(expire_time));
  PropertyList rows;
  persistent->GetGroup(kTable, domain, &rows);
  size_t count = 1;
  uint64_t domain_bytes = size;
  uint64_t replaced_bytes = 0;
  for (const auto& [key, text] : rows) {
    const uint64_t bytes = Utf8Bytes(key) + Utf8Bytes(text);
    if (IsKeyOf(key, value_key, expiry_key)) {
      replaced_bytes += bytes;
      continue;
    }
    domain_bytes += bytes;
    // Counting only value rows makes each pair one cookie.
    if (EndsWithIgnoreCase(key, kValueSuffix)) ++count;
  }
  uint64_t all_rows = 0;
  uint64_t all_bytes = 0;
  if (!persistent->GetTableSize(kTable, &all_rows, &all_bytes)) return false;
  // With 500 bytes in the table, 40 replaced and 34 new, the total is 494. The comparison keeps
  // the unsigned subtraction from wrapping when the replaced rows add up to more than the reported
  // size.
  all_bytes = (all_bytes > replaced_bytes ? all_bytes - replaced_bytes : 0) + size;
  return count <= kMaxCookiesPerDomain && domain_bytes <= kMaxBytesPerDomain &&
         all_bytes <= kMaxBytesInAll;
}

// Touches only the kind asked for. The domain is used as given, so it has to be in the normalized
// form under which cookies are stored.
bool CookieJar::DeleteCookie(const string16& domain, const string16& name, bool session) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (session) return EraseSession(domain, name);
  return RemovePersistent(store(), domain, name);
}

bool CookieJar::IncrementCounter(const string16& domain, const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 text;
  // A missing counter starts from 0, so the first call stores "1". A count found on a parent is
  // carried on under `domain` itself.
  if (!GetCookie(domain, name, &text)) text = u"0";
  uint32_t count = 0;
  // Text that is not a 32-bit number is left untouched. The largest value is refused because one
  // more could not be read back on the next call.
  if (!StringToUint32(text, &count) || count == UINT32_MAX) return false;
  return SetCookie(domain, name, kNeverExpires, Uint64ToString16(uint64_t{count} + 1));
}

bool CookieJar::IsAccessAllowed(const string16& page_url, const string16& domain) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The order matters: pages accepted by IsTrustedUrl reach any domain, and "shared" is open to
  // every page, though as a single label it would fail the site test below.
  if (IsTrustedUrl(page_url, false)) return true;
  if (domain == u"shared") return true;
  const string16 normalized = NormalizeDomain(domain);
  if (!HasSiteName(normalized)) return false;
  string16 host;
  if (!GetUrlHost(page_url, &host)) return false;
  if (EqualsIgnoreCase(host, normalized)) return true;
  if (IsAddress(host)) return false;
  // The dot keeps "xa.com" out of "a.com". The length test asks for at least one character before
  // it: "x.a.com" has 7 units, more than 5 + 1.
  return host.size() > normalized.size() + 1 && EndsWithIgnoreCase(host, u"." + normalized);
}

ObjectWrapperPtr CookieJar::GetScriptObject(const string16& page_url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ObjectWrapperPtr object = ObjectWrapper::Create();
  object->AddMethod(
      u"getCookie", [weak = weakFactory_.GetWeakPtr(), page_url](const VariantPtr& args) {
        CookieJar* jar = weak.get();
        if (!jar || !IsArrayVariant(args) || args->GetLength() != 2) return VariantPtr();
        // Cut before the access check, so the domain that is checked is the same text that is
        // looked up.
        const string16 domain = ScriptText(args->GetElement(0), kMaxDomainLength);
        const string16 name = ScriptText(args->GetElement(1), kMaxNameLength);
        string16 value;
        // Refusal and absence give the same null answer, so script cannot tell them apart.
        if (!jar->IsAccessAllowed(page_url, domain) || !jar->GetCookie(domain, name, &value)) {
          return VariantPtr();
        }
        return Variant::CreateString(value);
      });
  object->AddMethod(u"setCookie",
                    [weak = weakFactory_.GetWeakPtr(), page_url](const VariantPtr& args) {
                      CookieJar* jar = weak.get();
                      if (!jar || !IsArrayVariant(args) || args->GetLength() != 4)
                        return VariantPtr();
                      int64_t expiry = 0;
                      if (!ReadScriptExpiry(args->GetElement(2), &expiry)) return VariantPtr();
                      const string16 domain = ScriptText(args->GetElement(0), kMaxDomainLength);
                      const string16 name = ScriptText(args->GetElement(1), kMaxNameLength);
                      const string16 value = ScriptText(args->GetElement(3), kMaxValueLength);
                      // Pages accepted by IsTrustedUrl write without a quota; others need access
                      // to the domain and room within the limits. The outcome is not reported, as
                      // script gets null either way.
                      if (IsTrustedUrl(page_url, false)) {
                        jar->SetCookie(domain, name, expiry, value);
                      } else if (jar->IsAccessAllowed(page_url, domain)) {
                        jar->SetCookieWithinQuota(domain, name, expiry, value);
                      }
                      return VariantPtr();
                    });
  return object;
}

}  // namespace tesselo
