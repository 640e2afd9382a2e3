// The process-wide registry of search providers: made from the search
// provider entries of the configuration in force, made again whenever the
// configuration changes, with the menu list of the search box and its
// default provider.
#ifndef VISTRAMA_CORE_CHANNELS_SEARCH_PROVIDERS_H_
#define VISTRAMA_CORE_CHANNELS_SEARCH_PROVIDERS_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "core/channels/open_search_loader.h"
#include "core/channels/search_provider.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Main thread only. Provider pointers handed out stay valid until the next
// providersChanged_: receivers read the registry again then.
class SearchProviders : public OpenSearchLoader::OpenSearchLoaderListener,
                        public sigslot::has_slots<> {
 public:
  // The registry of the process: made on first use, connected to the
  // configuration-changed signal and rebuilt once; never freed.
  static SearchProviders* Instance();

  // An empty registry that listens to nothing; Instance makes the one the
  // engine uses, tests make their own.
  SearchProviders() = default;
  // Ends the loaders still fetching (their deletion is posted) and destroys
  // the providers.
  ~SearchProviders();

  SearchProviders(const SearchProviders&) = delete;
  SearchProviders& operator=(const SearchProviders&) = delete;

  // Makes every provider again from the configuration's entries; then emits
  // providersChanged_.
  void Rebuild();

  // The menu list, in configuration order; GetProvider is null past its end.
  size_t GetProviderCount() const { return menuProviders_.size(); }
  SearchProvider* GetProvider(size_t index) const;
  // The first menu provider, or layout provider, whose name equals `name`
  // ignoring case; null when none does.
  SearchProvider* FindProvider(const string16& name) const;
  SearchProvider* FindLayoutProvider(const string16& name) const;
  bool IsInMenu(const SearchProvider* provider) const;

  // Null only when the menu is empty (or a failed load emptied it).
  SearchProvider* GetDefaultProvider() const { return defaultProvider_; }
  // Only a provider of the menu becomes the default; otherwise nothing
  // changes.
  void SetDefault(SearchProvider* provider);
  void RemoveFromMenu(SearchProvider* provider);

  // OpenSearchLoader::OpenSearchLoaderListener.
  void OnOpenSearchLoaded(OpenSearchLoader* loader) override;

  // After each rebuild and each finished description load.
  sigslot::signal0<> providersChanged_;

  // Every provider of the last rebuild, in configuration order, the menu's
  // and the others.
  const std::vector<std::unique_ptr<SearchProvider>>& providers() const { return providers_; }
  // Descriptions still being fetched.
  size_t pending_load_count() const { return loaders_.size(); }

 private:
  // Detaches every loader in flight and posts its deletion.
  void DropLoaders();
  void Clear();
  // Removes `provider` from every list and destroys it.
  void RemoveProvider(SearchProvider* provider);

  // Owned; every provider of the last rebuild, in configuration order.
  std::vector<std::unique_ptr<SearchProvider>> providers_;
  // Subsets of providers_.
  std::vector<SearchProvider*> layoutProviders_;
  std::vector<SearchProvider*> menuProviders_;
  SearchProvider* defaultProvider_ = nullptr;
  // Owned until their report, then deleted by a posted task.
  std::vector<OpenSearchLoader*> loaders_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_SEARCH_PROVIDERS_H_
