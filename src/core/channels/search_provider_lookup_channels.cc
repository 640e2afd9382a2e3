#include "core/channels/search_provider_lookup_channels.h"

namespace tesselo {

SearchProviders* SearchProviderLookupChannels::Registry() {
  if (registry_ == nullptr) registry_ = SearchProviders::Instance();
  return registry_;
}

SearchProvider* SearchProviderLookupChannels::FindProvider(const string16& name) {
  return Registry()->FindProvider(name);
}

string16 SearchProviderLookupChannels::GetName(const SearchProvider* provider) {
  return provider->name();
}

string16 SearchProviderLookupChannels::GetLayoutName(const SearchProvider* provider) {
  return provider->GetLayoutName();
}

string16 SearchProviderLookupChannels::GetUrl(const SearchProvider* provider) {
  return provider->GetUrl();
}

ContentFeedPtr SearchProviderLookupChannels::CreateResultFeed(SearchProvider* provider,
                                                              const string16& query) {
  return provider->CreateResultFeed(query);
}

size_t SearchProviderLookupChannels::GetProviderCount() { return Registry()->GetProviderCount(); }

SearchProvider* SearchProviderLookupChannels::GetProvider(size_t index) {
  return Registry()->GetProvider(index);
}

SearchProvider* SearchProviderLookupChannels::GetCurrentProvider() {
  return Registry()->GetDefaultProvider();
}

UIPart SearchProviderLookupChannels::GetIcon(const SearchProvider* provider) {
  return provider->icon();
}

sigslot::signal0<>& SearchProviderLookupChannels::ProvidersChanged() {
  return Registry()->providersChanged_;
}

}  // namespace tesselo
