// The search providers of a registry as the feed controller asks for them.
#ifndef VISTRAMA_CORE_CHANNELS_SEARCH_PROVIDER_LOOKUP_CHANNELS_H_
#define VISTRAMA_CORE_CHANNELS_SEARCH_PROVIDER_LOOKUP_CHANNELS_H_

#include "core/channels/search_providers.h"
#include "core/ui/screen/search_provider_lookup.h"

namespace tesselo {

// Installed by the program (SearchProviderLookup::Install) over the
// process's registry, or by a test over its own. Main thread only.
class SearchProviderLookupChannels : public SearchProviderLookup {
 public:
  // `registry` is not owned and outlives the lookup; null: the registry of
  // the process (SearchProviders::Instance), reached on first use.
  explicit SearchProviderLookupChannels(SearchProviders* registry = nullptr)
      : registry_(registry) {}

  SearchProvider* FindProvider(const string16& name) override;
  string16 GetName(const SearchProvider* provider) override;
  string16 GetLayoutName(const SearchProvider* provider) override;
  string16 GetUrl(const SearchProvider* provider) override;
  ContentFeedPtr CreateResultFeed(SearchProvider* provider, const string16& query) override;
  size_t GetProviderCount() override;
  SearchProvider* GetProvider(size_t index) override;
  SearchProvider* GetCurrentProvider() override;
  UIPart GetIcon(const SearchProvider* provider) override;
  // The registry's own signal.
  sigslot::signal0<>& ProvidersChanged() override;

 private:
  SearchProviders* Registry();

  SearchProviders* registry_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_SEARCH_PROVIDER_LOOKUP_CHANNELS_H_
