// The sidebar entries of the service configuration in force: the part of the
// configuration holder (FargroveConfig) that needs the schema, kept beside the
// schema because the foundation does not link it. Whoever makes a
// configuration current replaces the entries and then emits
// FargroveConfig::configChanged_.
#ifndef VISTRAMA_COMMON_PROTO_SIDEBAR_CONFIG_ENTRIES_H_
#define VISTRAMA_COMMON_PROTO_SIDEBAR_CONFIG_ENTRIES_H_

#include <utility>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"

namespace tesselo {

// Main thread only.
class SidebarConfigEntries {
 public:
  using Entries = std::vector<ClientConfig_SidebarConfig>;

  // The process-wide holder, made on first use; never null.
  static SidebarConfigEntries* Instance();

  // The current configuration's sidebar_config entries, or, when it has
  // none, the download-partner configuration's.
  const Entries& GetSidebarConfigs() const {
    return sidebarConfigs_.empty() ? partnerSidebarConfigs_ : sidebarConfigs_;
  }

  // Tests, until the configuration is read from the service: both lists.
  void SetForTesting(Entries current, Entries partner) {
    sidebarConfigs_ = std::move(current);
    partnerSidebarConfigs_ = std::move(partner);
  }

 private:
  Entries sidebarConfigs_;
  Entries partnerSidebarConfigs_;
};

}  // namespace tesselo

#endif  // VISTRAMA_COMMON_PROTO_SIDEBAR_CONFIG_ENTRIES_H_
