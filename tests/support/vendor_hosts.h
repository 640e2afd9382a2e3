// The vendor's hosts for tests that use the vendor's own sites: the build
// names none, so that no service URL exists and nothing is requested.
#ifndef VISTRAMA_TESTS_SUPPORT_VENDOR_HOSTS_H_
#define VISTRAMA_TESTS_SUPPORT_VENDOR_HOSTS_H_

#include <vector>

#include "core/foundation/string16.h"
#include "core/foundation/trusted_url.h"

namespace tesselo {
namespace testing_support {

// "vistrama.com" and "tesselo.com" (and `http_test_hosts` over plain http)
// for the life of the object; the build's hosts again after it.
class ScopedVendorHosts {
 public:
  explicit ScopedVendorHosts(const std::vector<string16>& http_test_hosts = {}) {
    SetTrustedHostsForTesting({u"vistrama.com", u"tesselo.com"}, http_test_hosts);
  }
  ~ScopedVendorHosts() { ResetTrustedHostsForTesting(); }
  ScopedVendorHosts(const ScopedVendorHosts&) = delete;
  ScopedVendorHosts& operator=(const ScopedVendorHosts&) = delete;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_VENDOR_HOSTS_H_
