// The list of search providers that drops down below the search box: one
// row per provider of the registry's menu list, with its icon and name. Its
// selection is the search box's provider; choosing a row searches with it.
#ifndef VISTRAMA_CORE_UI_SCREEN_SEARCH_MENU_H_
#define VISTRAMA_CORE_UI_SCREEN_SEARCH_MENU_H_

#include <cstddef>
#include <memory>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/layer_2d.h"
#include "core/ui/drop_down_layer.h"

namespace tesselo {

class SearchLayer;
// Defined by the channels library; reached through SearchProviderLookup.
class SearchProvider;

// Row i is always provider i of the installed SearchProviderLookup. The menu
// has no size of its own; its owner places it and shows and hides the list.
// Main thread only.
class SearchMenu : public Layer2D, public DropDownLayer::Listener, public sigslot::has_slots<> {
 public:
  static constexpr float kFontSize = 12.0f;

  // `owner` may be null. The first filling is posted to the main queue;
  // every change of the providers refills the list.
  explicit SearchMenu(SearchLayer* owner);
  ~SearchMenu() override;

  SearchMenu(const SearchMenu&) = delete;
  SearchMenu& operator=(const SearchMenu&) = delete;

  // Refills the list, selecting the registry's current provider without a
  // statistic.
  void Rebuild();
  size_t GetSelectedIndex() const { return list_.GetSelectedIndex(); }
  // Null when none is selected.
  SearchProvider* GetSelectedProvider() const;
  // -1 or the selected index does nothing. With `log`, and while the
  // controller's window is open, the menu selection is logged naming the
  // row selected before. An index past the rows leaves the list unchanged.
  void SelectIndex(int index, bool log);
  // No statistic; a provider not in the list selects nothing.
  void SelectProvider(SearchProvider* provider);
  // With the statistic; an unknown name selects nothing.
  void SelectProviderByName(const string16& name);
  // Steps by `delta` with wrap-around, with the statistic. Without a
  // selection +1 gives the first row and -1 the second to last.
  void SelectRelative(int delta);
  // The provider's row takes its current icon and name; null or a provider
  // not in the list changes nothing.
  void UpdateProviderItem(SearchProvider* provider);
  // By identity; -1 when absent.
  int IndexOfProvider(const SearchProvider* provider) const;
  // The owner shows the selected row's icon and label.
  void UpdateSearchIcon();

  // DropDownLayer::Listener.
  void OnItemIconLoaded(size_t index) override;

  DropDownLayer* list() { return &list_; }

 private:
  // The rows' on-select function: the owner searches with the new choice.
  void OnItemChosen();

  SearchLayer* owner_;
  DropDownLayer list_;
  WeakPtrFactory<SearchMenu> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SEARCH_MENU_H_
