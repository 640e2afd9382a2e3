// The search provider entries of the service configuration in force, and its
// search settings: the part of the configuration holder (FargroveConfig) that
// needs the schema, kept beside the schema because the foundation does not
// link it. Whoever makes a configuration current replaces the entries and then
// emits FargroveConfig::configChanged_.
#ifndef VISTRAMA_COMMON_PROTO_SEARCH_PROVIDER_ENTRIES_H_
#define VISTRAMA_COMMON_PROTO_SEARCH_PROVIDER_ENTRIES_H_

#include <vector>

#include "common/proto/FargroveInterface.pb.h"

namespace tesselo {

// Main thread only.
class SearchProviderEntries {
 public:
  // The process-wide holder, made on first use; never null.
  static SearchProviderEntries* Instance();

  // Copies of the current configuration's search_provider_config entries, in
  // configuration order.
  std::vector<ClientConfig_SearchProviderConfig> searchProviders_;
  // A copy of the configuration's search_config; cleared (search shown)
  // while the configuration has none.
  ClientConfig_SearchConfig searchConfig_;
};

}  // namespace tesselo

#endif  // VISTRAMA_COMMON_PROTO_SEARCH_PROVIDER_ENTRIES_H_
