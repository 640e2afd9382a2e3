// The registry between two rebuilds:
// - providers_ owns every provider; layoutProviders_ and menuProviders_ hold
//   only members of it, menuProviders_ with names unique ignoring case.
// - defaultProvider_ is null or a member of menuProviders_.
// - loaders_ holds the loaders still fetching; each has this registry as its
//   listener and a provider of providers_. A loader leaves loaders_ when it
//   reports or when a rebuild detaches it, and is then deleted by a task
//   posted to the main queue, never while its own call runs.
#include "core/channels/search_providers.h"

#include <algorithm>

#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/service/fargrove_config.h"

namespace tesselo {
namespace {

void PostDelete(OpenSearchLoader* loader) {
  ThreadQueue::Main()->Post([loader] { delete loader; });
}

SearchProvider* FindByName(const std::vector<SearchProvider*>& list, const string16& name) {
  for (SearchProvider* provider : list) {
    if (EqualsIgnoreCase(provider->name(), name)) return provider;
  }
  return nullptr;
}

// Removes every occurrence of the item and does nothing when it is absent, so callers need not
// know which lists hold it.
template <class T>
void Erase(std::vector<T*>* list, const T* item) {
  list->erase(std::remove(list->begin(), list->end(), item), list->end());
}

}  // namespace

SearchProviders* SearchProviders::Instance() {
  static SearchProviders* const registry = [] {
    auto* made = new SearchProviders;
    FargroveConfig::Instance()->configChanged_.connect(made, &SearchProviders::Rebuild);
    // This first rebuild emits providersChanged_ before Instance has returned, so callers of
    // Instance read the lists directly and do not wait for that signal.
    made->Rebuild();
    return made;
  }();
  return registry;
}

SearchProviders::~SearchProviders() {
  // Loaders go first because each one points at a provider that Clear destroys.
  DropLoaders();
  Clear();
}

void SearchProviders::DropLoaders() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (OpenSearchLoader* loader : loaders_) {
    // The loader lives on until the posted task runs; detaching it keeps it from reporting to this
    // registry in the meantime.
    loader->Detach();
    PostDelete(loader);
  }
  loaders_.clear();
}

void SearchProviders::Clear() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The plain pointers are dropped before their owner, providers_, so no list is left pointing at
  // a destroyed provider.
  menuProviders_.clear();
  layoutProviders_.clear();
  defaultProvider_ = nullptr;
  providers_.clear();
}

void SearchProviders::Rebuild() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A loader in flight would otherwise fill in or remove a provider that the
  // clearing below destroys.
  DropLoaders();
  Clear();
  const std::vector<ClientConfig_SearchProviderConfig> entries =
      FargroveConfig::Instance()->search_providers();
  for (const ClientConfig_SearchProviderConfig& entry : entries) {
    if (!entry.has_type() && !entry.has_legacy()) continue;
    // An explicit type wins over the legacy flag. Without a type, a legacy flag of true becomes
    // kind 1 and false becomes kind 0.
    const int kind = entry.has_type() ? static_cast<int>(entry.type()) : (entry.legacy() ? 1 : 0);
    const string16 name = Utf8ToUtf16(entry.name());
    const string16 url = Utf8ToUtf16(entry.url());
    const string16 icon_url = Utf8ToUtf16(entry.icon_url());
    SearchProvider* provider = nullptr;
    switch (kind) {
      case ClientConfig_SearchProviderConfig::kTypeJavascript:
        provider = new JavaScriptSearchProvider(name, url, icon_url);
        providers_.emplace_back(provider);
        break;
      case ClientConfig_SearchProviderConfig::kTypeOpensearch:
        // An entry with an icon is taken as complete, and its URL is the search template. Without
        // an icon, the URL goes to a loader that fetches the description, and the provider starts
        // out empty.
        if (!icon_url.empty()) {
          provider = new OpenSearchProvider(kOpenSearchSourceKind, name, url, icon_url);
          providers_.emplace_back(provider);
        } else {
          // Nameless until its description arrives.
          auto* waiting =
              new OpenSearchProvider(kOpenSearchSourceKind, string16(), string16(), string16());
          provider = waiting;
          providers_.emplace_back(provider);
          auto* loader = new OpenSearchLoader(url, entry.is_default_provider(), waiting);
          loader->SetListener(this);
          loaders_.push_back(loader);
        }
        break;
      case ClientConfig_SearchProviderConfig::kTypeLegacy:
      case ClientConfig_SearchProviderConfig::kTypeLayout:
        provider = new LayoutSearchProvider(kLayoutSearchSourceKind, name, url, icon_url);
        providers_.emplace_back(provider);
        // This list is not filtered by name, so FindLayoutProvider can find a layout provider
        // whose name an earlier entry already holds in the menu.
        layoutProviders_.push_back(provider);
        break;
      default:
        break;
    }
    if (!provider) continue;
    // The first of several equal names wins: after "Images", an entry "images" is still owned by
    // providers_ but stays out of the menu, and the SetDefault below then ignores it.
    if (!FindByName(menuProviders_, provider->name())) menuProviders_.push_back(provider);
    // When several menu entries are marked as default, the last one stays, since each call
    // replaces the one before.
    if (entry.is_default_provider()) SetDefault(provider);
  }
  // Without a usable default mark, the first provider of the menu serves.
  if (!defaultProvider_ && !menuProviders_.empty()) defaultProvider_ = menuProviders_.front();
  providersChanged_();
}

SearchProvider* SearchProviders::GetProvider(size_t index) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return index < menuProviders_.size() ? menuProviders_[index] : nullptr;
}

SearchProvider* SearchProviders::FindProvider(const string16& name) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return FindByName(menuProviders_, name);
}

SearchProvider* SearchProviders::FindLayoutProvider(const string16& name) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return FindByName(layoutProviders_, name);
}

bool SearchProviders::IsInMenu(const SearchProvider* provider) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return provider &&
         std::find(menuProviders_.begin(), menuProviders_.end(), provider) != menuProviders_.end();
}

void SearchProviders::SetDefault(SearchProvider* provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsInMenu(provider)) defaultProvider_ = provider;
}

void SearchProviders::RemoveFromMenu(SearchProvider* provider) { Erase(&menuProviders_, provider); }

void SearchProviders::RemoveProvider(SearchProvider* provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Erase(&menuProviders_, provider);
  Erase(&layoutProviders_, provider);
  // The menu has already been shortened here, so the replacement cannot be the provider being
  // removed. With a menu of A and B and A as default, removing A makes B the default.
  if (defaultProvider_ == provider) {
    defaultProvider_ = menuProviders_.empty() ? nullptr : menuProviders_.front();
  }
  // Destroying the provider comes last, after every plain pointer to it is gone.
  providers_.erase(std::remove_if(providers_.begin(), providers_.end(),
                                  [provider](const std::unique_ptr<SearchProvider>& owned) {
                                    return owned.get() == provider;
                                  }),
                   providers_.end());
}

void SearchProviders::OnOpenSearchLoaded(OpenSearchLoader* loader) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const auto it = std::find(loaders_.begin(), loaders_.end(), loader);
  // A loader that is not listed was dropped by DropLoaders, which has already posted its deletion;
  // going on would post a second one.
  if (it == loaders_.end()) return;
  // Taken out before the signal below: a receiver that calls Rebuild would otherwise have
  // DropLoaders post the deletion of this loader too.
  loaders_.erase(it);
  // A failed description takes its empty provider out of the registry. A successful one marked as
  // default displaces whatever default was chosen while it loaded.
  if (!loader->loaded()) {
    RemoveProvider(loader->provider());
  } else if (loader->make_default()) {
    SetDefault(loader->provider());
  }
  // Emitted once the lists and the default are settled, so receivers read the final state.
  providersChanged_();
  PostDelete(loader);
}

}  // namespace tesselo
