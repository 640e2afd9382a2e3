// The feed controller's seam to the search providers. The providers and
// their registry belong to the channels library, above the screen: the
// screen handles a provider only by pointer and asks this interface about
// it. The channels library installs the implementation over its registry;
// the fallback knows no provider.
#ifndef VISTRAMA_CORE_UI_SCREEN_SEARCH_PROVIDER_LOOKUP_H_
#define VISTRAMA_CORE_UI_SCREEN_SEARCH_PROVIDER_LOOKUP_H_

#include <cstddef>

#include "core/feeds/content_feed.h"
#include "core/foundation/installed_service.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/render/ui_part.h"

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

  // The menu list of the search box, in its order; null past its end.
  virtual size_t GetProviderCount() { return 0; }
  virtual SearchProvider* GetProvider(size_t index) { return nullptr; }
  // The registry's current provider: the configured default, else the
  // first of the menu; null when the menu is empty.
  virtual SearchProvider* GetCurrentProvider() { return nullptr; }
  // The provider's icon as it stands (maybe still loading).
  virtual UIPart GetIcon(const SearchProvider* provider) { return UIPart(); }
  // Emitted after the menu list changed; providers handed out before may be
  // gone. The base's never fires.
  virtual sigslot::signal0<>& ProvidersChanged() { return unchanged_; }

  static SearchProviderLookup* Fallback();

 private:
  sigslot::signal0<> unchanged_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SEARCH_PROVIDER_LOOKUP_H_
