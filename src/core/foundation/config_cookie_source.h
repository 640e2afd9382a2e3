// Where the foundation reads the service configuration's cookie, which goes
// out as the "X-Vistrama-Cookie" client header and the system property
// "sys.config-cookie". The service client installs its configuration here at
// start-up; until then there is no cookie.
#ifndef VISTRAMA_CORE_FOUNDATION_CONFIG_COOKIE_SOURCE_H_
#define VISTRAMA_CORE_FOUNDATION_CONFIG_COOKIE_SOURCE_H_

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Installed by start-up (InstalledService). Main thread only, like the
// configuration behind it.
class ConfigCookieSource : public InstalledService<ConfigCookieSource> {
 public:
  // Answers the empty cookie: made on first use, never freed.
  static ConfigCookieSource* Fallback();

  virtual ~ConfigCookieSource() = default;

  // The cookie of the configuration in force; empty when there is none.
  virtual string16 GetCookie() const = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_CONFIG_COOKIE_SOURCE_H_
