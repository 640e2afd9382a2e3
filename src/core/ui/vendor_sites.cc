/*
 * Finds the base address of a vendor site, from the settings map when the value there qualifies
 * and otherwise from the vendor's host, and joins paths to it.
 */
#include "core/ui/vendor_sites.h"

#include "core/foundation/config_settings.h"
#include "core/foundation/trusted_url.h"

namespace tesselo {

string16 GetVendorSiteBase(VendorSite site) {
  const char16* key = site == VendorSite::kRegistration ? u"Registration" : u"Website";
  string16 base = ConfigSettings::Instance()->Get(u"Sites", key, string16());
  // A query or fragment would swallow the path that GetVendorSiteUrl appends.
  if (!base.empty() && base.find_first_of(u"?#") == string16::npos && IsTrustedUrl(base, false)) {
    while (!base.empty() && base.back() == u'/') base.pop_back();
    return base;
  }
  const string16 host = GetVendorHost();
  if (host.empty()) return string16();
  return u"https://" + host;
}

string16 GetVendorSiteUrl(VendorSite site, const string16& path) {
  const string16 base = GetVendorSiteBase(site);
  return base.empty() ? string16() : base + path;
}

}  // namespace tesselo
