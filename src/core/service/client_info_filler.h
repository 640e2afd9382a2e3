// Who fills the ClientInfo record that every service request carries (the
// configuration request, the notices, the log uploads). The shared usage log
// fills it once it exists; until one is installed the record stays empty.
#ifndef VISTRAMA_CORE_SERVICE_CLIENT_INFO_FILLER_H_
#define VISTRAMA_CORE_SERVICE_CLIENT_INFO_FILLER_H_

#include "core/foundation/installed_service.h"

namespace tesselo {

class ClientInfo;

// Installed from above (InstalledService). Main thread only.
class ClientInfoFiller : public InstalledService<ClientInfoFiller> {
 public:
  // Fills nothing: made on first use, never freed.
  static ClientInfoFiller* Fallback();

  virtual ~ClientInfoFiller() = default;

  // Sets the client's fields in `info`, which stays the caller's.
  virtual void FillClientInfo(ClientInfo* info) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_CLIENT_INFO_FILLER_H_
