/*
 * Answers the lookups of the screen code by forwarding them, either to the registry or to the
 * provider passed in. It keeps no list of its own, so its answers follow each rebuild, and
 * provider pointers obtained here expire with the registry's next change signal.
 */
#include "core/channels/search_provider_lookup_channels.h"

#include "core/foundation/thread_check.h"

namespace tesselo {

SearchProviders* SearchProviderLookupChannels::Registry() {
  // Without a registry from the constructor, the first lookup that needs one makes the process's
  // registry, including its first rebuild; later calls reuse the pointer.
  if (registry_ == nullptr) registry_ = SearchProviders::Instance();
  return registry_;
}

SearchProvider* SearchProviderLookupChannels::FindProvider(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Registry()->FindProvider(name);
}

string16 SearchProviderLookupChannels::GetName(const SearchProvider* provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The provider is used without a null test here and in the other calls that take one, so callers
  // must check what FindProvider or GetProvider gave them.
  return provider->name();
}

string16 SearchProviderLookupChannels::GetLayoutName(const SearchProvider* provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return provider->GetLayoutName();
}

string16 SearchProviderLookupChannels::GetUrl(const SearchProvider* provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return provider->GetUrl();
}

ContentFeedPtr SearchProviderLookupChannels::CreateResultFeed(SearchProvider* provider,
                                                              const string16& query) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return provider->CreateResultFeed(query);
}

size_t SearchProviderLookupChannels::GetProviderCount() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Registry()->GetProviderCount();
}

SearchProvider* SearchProviderLookupChannels::GetProvider(size_t index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Registry()->GetProvider(index);
}

SearchProvider* SearchProviderLookupChannels::GetCurrentProvider() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The current provider is the registry's default, which is null while the menu is empty.
  return Registry()->GetDefaultProvider();
}

UIPart SearchProviderLookupChannels::GetIcon(const SearchProvider* provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return provider->icon();
}

sigslot::signal0<>& SearchProviderLookupChannels::ProvidersChanged() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Registry()->providersChanged_;
}

}  // namespace tesselo
