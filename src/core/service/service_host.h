// What the service client asks of the host object: it hears of a newer client
// version the configuration names, and it tells the browser's version.
#ifndef VISTRAMA_CORE_SERVICE_SERVICE_HOST_H_
#define VISTRAMA_CORE_SERVICE_SERVICE_HOST_H_

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// The host installs its object (InstalledService). Main thread only.
class ServiceHost : public InstalledService<ServiceHost> {
 public:
  // Hears nothing and knows no browser version: made on first use, never
  // freed.
  static ServiceHost* Fallback();

  virtual ~ServiceHost() = default;

  // A downloaded configuration names `new_version` of the client, to be had
  // at `update_url` (a trusted URL) with `binary_signature`.
  virtual void OnVersionUpdateAvailable(const string16& new_version, const string16& update_url,
                                        const string16& binary_signature) = 0;
  // The browser application's version text; empty when unknown.
  virtual string16 GetBrowserVersion() = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_SERVICE_HOST_H_
