// Which URLs belong to the vendor's own sites: those get the installation's
// client headers, and their pages may use the engine's privileged functions.
#ifndef VISTRAMA_CORE_FOUNDATION_TRUSTED_URL_H_
#define VISTRAMA_CORE_FOUNDATION_TRUSTED_URL_H_

#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

// True when `url` is an https URL whose host (user information and port
// stripped, compared ignoring ASCII case) is one of the vendor's hosts or ends
// with "." and one of them. Plain http is trusted only for the local test hosts
// of the build (host equal to one of them). With `allow_local_machine`, http and
// https URLs of the local machine ("localhost", "127.0.0.1" or "[::1]" exactly,
// any port) are trusted too. Hosts with characters outside letters, digits,
// '-' and '.' are never trusted, nor is any URL holding a control unit (below
// U+0020, or U+007F) or a NUL anywhere. Any thread.
bool IsTrustedUrl(const string16& url, bool allow_local_machine);

// The host of `url`, lower-cased, without user information, port or the
// brackets of an IPv6 literal. False when the URL has no authority or the
// authority is not well formed.
bool GetUrlHost(const string16& url, string16* host);

// The first of the vendor's hosts of the build (lower case); empty when the
// build names none. Any thread.
string16 GetVendorHost();
// Tests only: replaces the vendor's hosts and the local test hosts of the
// build (lower-case names). Any thread.
void SetTrustedHostsForTesting(const std::vector<string16>& vendor_hosts,
                               const std::vector<string16>& http_test_hosts);
// Tests only: back to the values of the build.
void ResetTrustedHostsForTesting();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_TRUSTED_URL_H_
