// The wall's item actions: an item or feed added to or removed from the
// user's favourites (the private collection), an item sent in a new send
// panel, the cells of the "Places" layout marked, and, while nobody is
// logged in, the account panel shown and one request of each kind kept
// until the collections arrive after the next login.
#ifndef VISTRAMA_CORE_UI_SCREEN_ITEM_UI_DELEGATE_H_
#define VISTRAMA_CORE_UI_SCREEN_ITEM_UI_DELEGATE_H_

#include <memory>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/feeds/content_item_ui_delegate.h"
#include "core/render/geometry.h"
#include "core/store/ds_object_manager.h"

namespace tesselo {

class UIController;

// One per wall controller, made through ContentItemUIDelegate::Create once
// ScreenItemUIDelegateFactory is installed (a new UIController installs it
// unless another factory is). Main thread only.
class ScreenItemUIDelegate : public ContentItemUIDelegate {
 public:
  // Panels keep this far inside the window's edges.
  static constexpr float kPanelMargin = 20.0f;
  // The layout in which removed favourites stay on the wall, marked.
  static constexpr char16 kPlacesLayout[] = u"Places";

  // Listens to the login state and to the collections' notices. A null
  // controller leaves the interface alone (no panels, logs or marks).
  explicit ScreenItemUIDelegate(UIController* controller);
  ~ScreenItemUIDelegate() override;

  bool RequestFavoriteItem(const ContentItemPtr& item) override;
  bool RequestFavoriteFeed(const ContentFeedPtr& feed) override;
  void AddItemToFavorites(const ContentItemPtr& item) override;
  void RemoveItemFromFavorites(const ContentItemPtr& item) override;
  void AddFeedToFavorites(const ContentFeedPtr& feed) override;
  void RemoveFeedFromFavorites(const ContentFeedPtr& feed) override;
  // At most ten send panels: beyond that nothing opens and nothing is logged.
  void SendItem(const ContentItemPtr& item) override;
  void SelectItem(const ContentItemPtr& item) override;
  bool IsCurrentFeed(const ContentFeed* feed) override;
  string16 GetFilterMenuLabel() override;

  // True for a real (not anonymous) login. Logged out, the account panel is
  // offered (and the offer logged); during a login nothing is shown.
  bool EnsureLoggedIn();
  // In the "Places" layout, the item's wall cell is highlighted (on) or not.
  void MarkPlacesCell(const ContentItemPtr& item, bool on);
  // Window pixels: the mouse location plus `offset`, kept 20 units inside
  // the window for a panel of `size`. Without a window, (20, 20) + offset.
  TSPoint GetPanelPosition(const TSSize& size, const TSPoint& offset) const;
  // GetPanelPosition's rule for a mouse location (pixels) and a viewport.
  static TSPoint PlacePanel(const TSPoint& mouse, const TSRect& viewport, const TSSize& size,
                            const TSPoint& offset);

  void OnLoginStateChanged(const string16& state);
  // The first notice after "Authorizing" runs the pending requests: the
  // favourite item, the item to send, the favourite feed.
  void OnCollectionsChanged(const DsObjectManager::Notifications& notices);

  bool authorizing() const { return authorizing_; }
  const ContentItemPtr& pending_favorite_item() const { return pendingFavoriteItem_; }
  const ContentItemPtr& pending_send_item() const { return pendingSendItem_; }
  const ContentFeedPtr& pending_favorite_feed() const { return pendingFavoriteFeed_; }

 private:
  UIController* controller_;
  bool authorizing_ = false;
  ContentItemPtr pendingFavoriteItem_;
  ContentItemPtr pendingSendItem_;
  ContentFeedPtr pendingFavoriteFeed_;
};

// Makes ScreenItemUIDelegate. The process's one lives until exit. Main thread
// only.
class ScreenItemUIDelegateFactory : public ContentItemUIDelegateFactory {
 public:
  static ScreenItemUIDelegateFactory* Instance();
  std::unique_ptr<ContentItemUIDelegate> Create(UIController* controller) override;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_ITEM_UI_DELEGATE_H_
