/*
 * Creates the do-nothing lookup on first use and then keeps it.
 */
#include "core/ui/screen/search_provider_lookup.h"

namespace tesselo {

SearchProviderLookup* SearchProviderLookup::Fallback() {
  static SearchProviderLookup* const none = new SearchProviderLookup;
  return none;
}

}  // namespace tesselo
