// Whether a host can be reached, from what the system already knows: nothing
// is sent. The usage logs use it to tell a service's failure from a machine
// that is offline. The platform installs its answer at start-up.
#ifndef VISTRAMA_CORE_FOUNDATION_REACHABILITY_H_
#define VISTRAMA_CORE_FOUNDATION_REACHABILITY_H_

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Installed by the platform (InstalledService). Any thread: implementations
// keep no shared state.
class Reachability : public InstalledService<Reachability> {
 public:
  // Answers reachable for every host, so that nothing counts as offline on a
  // platform that cannot tell: made on first use, never freed.
  static Reachability* Fallback();

  virtual ~Reachability() = default;

  // False when the name is not valid text, or when the system has no way
  // to the host.
  virtual bool IsHostReachable(const string16& host) = 0;
};

// `IsHostReachable` for the bare domain of the vendor's services: the
// setting "Fargrove"/"ServiceDomain", by default `GetVendorHost()`. Any thread.
bool IsServiceReachable();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_REACHABILITY_H_
