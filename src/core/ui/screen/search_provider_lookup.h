// The feed controller's seam to the search providers. The providers and
// their registry belong to the channels library, above the screen: the
// screen handles a provider only by pointer and asks this interface about
// it. The channels library installs the implementation over its registry;
// the fallback knows no provider.
#ifndef VISTRAMA_CORE_UI_SCREEN_SEARCH_PROVIDER_LOOKUP_H_
#define VISTRAMA_CORE_UI_SCREEN_SEARCH_PROVIDER_LOOKUP_H_

#include "core/feeds/content_feed.h"
#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Defined by the channels library; opaque here.
class SearchProvider;

// Main thread only. A provider pointer stays valid as long as the registry
// that handed it out keeps it (until its next rebuild).
class SearchProviderLookup : public InstalledService<SearchProviderLookup> {
 public:
  virtual ~SearchProviderLookup() = default;

  // The menu provider of that name (case ignored); null when none.
  virtual SearchProvider* FindProvider(const string16& name) { return nullptr; }
  // The questions below take a non-null provider of this lookup.
  virtual string16 GetName(const SearchProvider* provider) { return string16(); }
  // Empty except for layout providers.
  virtual string16 GetLayoutName(const SearchProvider* provider) { return string16(); }
  virtual string16 GetUrl(const SearchProvider* provider) { return string16(); }
  // A new feed of the results of `query`; null when none can be made.
  virtual ContentFeedPtr CreateResultFeed(SearchProvider* provider, const string16& query) {
    return nullptr;
  }

  static SearchProviderLookup* Fallback();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SEARCH_PROVIDER_LOOKUP_H_
