/*
 * Supplies the fallback that calls every host reachable, and a check of the service domain that
 * reads the setting anew on each call and asks whichever Reachability Get returns.
 */
#include "core/foundation/reachability.h"

#include "core/foundation/config_settings.h"
#include "core/foundation/trusted_url.h"

namespace tesselo {
namespace {

class AlwaysReachable final : public Reachability {
 public:
  bool IsHostReachable(const string16&) override { return true; }
};

}  // namespace

Reachability* Reachability::Fallback() {
  static Reachability* const reachability = new AlwaysReachable;
  return reachability;
}

bool IsServiceReachable() {
  const string16 domain =
      ConfigSettings::Instance()->Get(u"Fargrove", u"ServiceDomain", GetVendorHost());
  return Reachability::Get()->IsHostReachable(domain);
}

}  // namespace tesselo
