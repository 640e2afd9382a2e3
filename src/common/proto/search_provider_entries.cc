/*
 * Makes the holder once and never deletes it, so pointers stay valid.
 */
#include "common/proto/search_provider_entries.h"

namespace tesselo {

SearchProviderEntries* SearchProviderEntries::Instance() {
  static SearchProviderEntries* const entries = new SearchProviderEntries;
  return entries;
}

}  // namespace tesselo
