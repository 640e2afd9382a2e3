/*
 * Decides whether a URL's host is on one of two host lists, which come from build settings and are
 * split on first use. IsTrustedUrl rejects control units, then checks the scheme, takes the host
 * from GetUrlHost and compares it with the lists. GetUrlHost returns lower-case names and the
 * comparisons are exact, so the lists must be lower case too. The lists are shared by all threads
 * and are read or replaced only under HostsMutex.
 */
#include "core/foundation/trusted_url.h"

#include <mutex>

#include "core/foundation/build_settings.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/utf.h"

namespace tesselo {

namespace {

struct TrustedHosts {
  std::vector<string16> vendor;
  std::vector<string16> httpTest;
};

// The terminating zero counts as a separator, so the last name is stored before the loop ends.
// Runs of separators add no empty names: "A.x;, b" gives "a.x" and "b".
std::vector<string16> SplitHostList(const char* list) {
  std::vector<string16> hosts;
  string16 current;
  for (const char* p = list;; ++p) {
    if (*p == ';' || *p == ',' || *p == ' ' || *p == '\0') {
      if (!current.empty()) hosts.push_back(current);
      current.clear();
      if (*p == '\0') break;
    } else {
      const char c = *p;
      current.push_back(static_cast<char16>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
  }
  return hosts;
}

TrustedHosts BuildHosts() {
  return {SplitHostList(VISTRAMA_VENDOR_HOSTS), SplitHostList(VISTRAMA_TRUSTED_HTTP_HOSTS)};
}

std::mutex& HostsMutex() {
  static std::mutex mutex;
  return mutex;
}

// The caller must hold the mutex for as long as it uses the reference, because the test functions
// assign over the same object.
TrustedHosts& Hosts() {  // Guarded by HostsMutex().
  static TrustedHosts* hosts = new TrustedHosts(BuildHosts());
  return *hosts;
}

bool IsHostNameUnit(char16 unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9') || unit == u'-' ||
         unit == u'.';
}

// True for an empty text, so a host followed by a bare ':' passes as having a port.
bool IsDigits(const string16& text) {
  for (const char16 unit : text) {
    if (unit < u'0' || unit > u'9') return false;
  }
  return true;
}

bool EndsWithLabel(const string16& host, const string16& domain) {
  if (domain.empty()) return false;
  if (host == domain) return true;
  return host.size() > domain.size() + 1 &&
         host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == u'.';
}

}  // namespace

bool GetUrlHost(const string16& url, string16* host) {
  const ParsedUrl parsed(url);
  if (!(parsed.parts & ParsedUrl::kAuthority)) return false;
  string16 rest = parsed.authority;
  // The user information runs to the last '@', as the URL parsers of the
  // network libraries read it.
  const size_t at = rest.rfind(u'@');
  if (at != string16::npos) rest.erase(0, at + 1);
  string16 name;
  if (!rest.empty() && rest[0] == u'[') {
    const size_t close = rest.find(u']');
    if (close == string16::npos) return false;
    // For "[::1]:80" close is 4, so the name is "::1" and ":80" is left for the port check.
    name = rest.substr(1, close - 1);
    rest.erase(0, close + 1);
    if (!rest.empty() && (rest[0] != u':' || !IsDigits(rest.substr(1)))) return false;
    for (const char16 unit : name) {
      if (!(unit == u':' || unit == u'.' || (unit >= u'0' && unit <= u'9') ||
            (LowerAscii(unit) >= u'a' && LowerAscii(unit) <= u'f'))) {
        return false;
      }
    }
  } else {
    const size_t colon = rest.find(u':');
    name = rest.substr(0, colon);
    if (colon != string16::npos && !IsDigits(rest.substr(colon + 1))) return false;
  }
  if (name.empty()) return false;
  for (char16& unit : name) unit = LowerAscii(unit);
  *host = name;
  return true;
}

bool IsTrustedUrl(const string16& url, bool allow_local_machine) {
  // Whoever uses the URL after the check may read it up to a NUL or drop
  // control units, and so see another host.
  for (const char16 unit : url) {
    if (unit < 0x20 || unit == 0x7F) return false;
  }
  const ParsedUrl parsed(url);
  string16 scheme = parsed.scheme;
  for (char16& unit : scheme) unit = LowerAscii(unit);
  const bool https = scheme == u"https";
  if (!https && scheme != u"http") return false;
  string16 host;
  if (!GetUrlHost(url, &host)) return false;
  if (allow_local_machine && (host == u"localhost" || host == u"127.0.0.1" || host == u"::1")) {
    return true;
  }
  // GetUrlHost lets the colons of IPv6 literals through, so this loop turns away every such
  // literal that the local-machine case did not accept.
  for (const char16 unit : host) {
    if (!IsHostNameUnit(unit)) return false;
  }
  std::lock_guard<std::mutex> lock(HostsMutex());
  const TrustedHosts& hosts = Hosts();
  // These hosts must match in full, without subdomains, and are tried before the https test so
  // that plain http can reach them.
  for (const string16& test_host : hosts.httpTest) {
    if (host == test_host) return true;
  }
  if (!https) return false;
  for (const string16& vendor_host : hosts.vendor) {
    if (EndsWithLabel(host, vendor_host)) return true;
  }
  return false;
}

string16 GetVendorHost() {
  std::lock_guard<std::mutex> lock(HostsMutex());
  const TrustedHosts& hosts = Hosts();
  return hosts.vendor.empty() ? string16() : hosts.vendor.front();
}

void SetTrustedHostsForTesting(const std::vector<string16>& vendor_hosts,
                               const std::vector<string16>& http_test_hosts) {
  std::lock_guard<std::mutex> lock(HostsMutex());
  Hosts() = {vendor_hosts, http_test_hosts};
}

void ResetTrustedHostsForTesting() {
  std::lock_guard<std::mutex> lock(HostsMutex());
  Hosts() = BuildHosts();
}

}  // namespace tesselo
