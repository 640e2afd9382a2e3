/*
 * Mirrors the provider lookup as rows of a drop-down list and tells the search box which one is
 * chosen. Selecting by provider, by name or by step works out an index and ends in SelectIndex,
 * which moves the list's selection and lets UpdateSearchIcon pass icon and label to the owner. A
 * row picked in the list arrives through OnItemChosen instead, which also starts the search. Row
 * numbers serve as provider numbers, so a change of the providers has to refill the list.
 */
#include "core/ui/screen/search_menu.h"

#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/ui/screen/search_layer.h"
#include "core/ui/screen/search_provider_lookup.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

namespace {

constexpr TSColor kLabelColour{0.839f, 0.839f, 0.839f, 1.0f};
constexpr char16 kSearchMenuName[] = u"Search";

}  // namespace

SearchMenu::SearchMenu(SearchLayer* owner) : owner_(owner) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  list_.SetListener(this);
  AddChild(&list_);
  SearchProviderLookup::Get()->ProvidersChanged().connect(this, &SearchMenu::Rebuild);
  // Posted because the owner may still be under construction, with this menu as its member; the
  // weak pointer drops the call if the menu is gone by then.
  PostToMain(weakFactory_.GetWeakPtr(), [](SearchMenu& self) { self.Rebuild(); });
}

SearchMenu::~SearchMenu() {
  list_.SetListener(nullptr);
  list_.RemoveFromParent();
}

void SearchMenu::Rebuild() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  list_.Clear();
  SearchProviderLookup* lookup = SearchProviderLookup::Get();
  SearchProvider* current = lookup->GetCurrentProvider();
  const size_t count = lookup->GetProviderCount();
  for (size_t i = 0; i < count; ++i) {
    SearchProvider* provider = lookup->GetProvider(i);
    if (provider == nullptr) continue;
    const string16 name = lookup->GetName(provider);
    list_.AddItem(
        lookup->GetIcon(provider), name, name, kLabelColour, string16(), [this] { OnItemChosen(); },
        kFontSize);
    // The row just added is the last one, so its index is the count less one.
    if (provider == current) SelectIndex(static_cast<int>(list_.item_count() - 1), false);
  }
  SetNeedsLayout();
}

SearchProvider* SearchMenu::GetSelectedProvider() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const size_t index = list_.GetSelectedIndex();
  if (index == DropDownLayer::kNoSelection) return nullptr;
  return SearchProviderLookup::Get()->GetProvider(index);
}

void SearchMenu::SelectIndex(int index, bool log) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (index == -1 || static_cast<size_t>(index) == list_.GetSelectedIndex()) return;
  UIController* controller = owner_ != nullptr ? owner_->controller() : nullptr;
  if (log && controller != nullptr && controller->IsWindowOpen()) {
    if (StatsLog* stats = controller->GetStatsLog()) {
      // Has to come before SetSelectedIndex, after which the label would be that of the new row.
      stats->LogMenuSelection(kSearchMenuName, kSearchMenuName, list_.GetSelectedLabel());
    }
  }
  list_.SetSelectedIndex(static_cast<size_t>(index));
  UpdateSearchIcon();
}

void SearchMenu::SelectProvider(SearchProvider* provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SelectIndex(IndexOfProvider(provider), false);
}

void SearchMenu::SelectProviderByName(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SearchProvider* provider = SearchProviderLookup::Get()->FindProvider(name);
  if (provider == nullptr) return;
  SelectIndex(IndexOfProvider(provider), true);
}

// With four rows, +1 from row 3 gives (4 + 1 + 3) % 4 = 0, and -1 from row 0 gives (4 - 1 + 0) % 4
// = 3.
void SearchMenu::SelectRelative(int delta) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const size_t n = list_.item_count();
  // The count is the divisor below, so an empty list must return here.
  if (n == 0) return;
  // Unsigned on purpose: no selection is the all-ones value, so that +1
  // lands on the first row and -1 on the second to last.
  const size_t next = (n + static_cast<size_t>(delta) + list_.GetSelectedIndex()) % n;
  SelectIndex(static_cast<int>(next), true);
}

void SearchMenu::UpdateProviderItem(SearchProvider* provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (provider == nullptr) return;
  const int index = IndexOfProvider(provider);
  if (index < 0) return;
  SearchProviderLookup* lookup = SearchProviderLookup::Get();
  list_.SetItem(static_cast<size_t>(index), lookup->GetIcon(provider), lookup->GetName(provider));
}

int SearchMenu::IndexOfProvider(const SearchProvider* provider) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (provider == nullptr) return -1;
  SearchProviderLookup* lookup = SearchProviderLookup::Get();
  const size_t count = lookup->GetProviderCount();
  for (size_t i = 0; i < count; ++i) {
    if (lookup->GetProvider(i) == provider) return static_cast<int>(i);
  }
  return -1;
}

void SearchMenu::UpdateSearchIcon() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (owner_ == nullptr || list_.GetSelectedIndex() == DropDownLayer::kNoSelection) return;
  owner_->ShowProvider(list_.GetSelectedIcon(), list_.GetSelectedLabel());
}

void SearchMenu::OnItemIconLoaded(size_t index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // An icon that arrives late for another row concerns the list alone; the selected row's icon is
  // also shown in the box.
  if (index == list_.GetSelectedIndex()) UpdateSearchIcon();
}

void SearchMenu::OnItemChosen() {
  // With an empty field Submit returns without searching, so this call is what makes the new
  // provider visible in the box.
  UpdateSearchIcon();
  if (owner_ != nullptr) owner_->Submit();
}

}  // namespace tesselo
