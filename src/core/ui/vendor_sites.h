// The vendor's two sites the panels lead to: the registration site (sign-up,
// forgotten password) and the client web site (the about panel's pages).
#ifndef VISTRAMA_CORE_UI_VENDOR_SITES_H_
#define VISTRAMA_CORE_UI_VENDOR_SITES_H_

#include "core/foundation/string16.h"

namespace tesselo {

enum class VendorSite { kRegistration, kWebsite };

// "https://" and the vendor's first host, unless the settings map names
// another base (section "Sites", key "Registration" or "Website") that is a
// trusted URL without query or fragment. Empty when the build names no host.
// Any thread.
string16 GetVendorSiteBase(VendorSite site);
// The base followed by `path` (which starts with "/"); empty without a base.
string16 GetVendorSiteUrl(VendorSite site, const string16& path);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_VENDOR_SITES_H_
