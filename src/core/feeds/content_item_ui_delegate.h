// The bridge from feeds and items to the user's favourites and the
// interface. The wall's feed controller owns one and hands it to its current
// feed; feeds and items only call it.
#ifndef VISTRAMA_CORE_FEEDS_CONTENT_ITEM_UI_DELEGATE_H_
#define VISTRAMA_CORE_FEEDS_CONTENT_ITEM_UI_DELEGATE_H_

#include <memory>

#include "core/foundation/installed_service.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

class ContentFeed;
class ContentItem;
// The wall controller (screen library); only passed on here.
class UIController;

// The calls that feeds and items make. This base does nothing: the
// implementation lives with the account side (collections, login, panels,
// usage log) and is made through ContentItemUIDelegateFactory. Main thread
// only.
class ContentItemUIDelegate : public sigslot::has_slots<> {
 public:
  // The installed factory's delegate for `controller`; this do-nothing base
  // while none is installed. Owned by the caller (the feed controller).
  static std::unique_ptr<ContentItemUIDelegate> Create(UIController* controller);

  ~ContentItemUIDelegate() override = default;

  // True when a user is logged in; otherwise the request is kept for after
  // the login and false comes back.
  virtual bool RequestFavoriteItem(const std::shared_ptr<ContentItem>& item) { return false; }
  virtual bool RequestFavoriteFeed(const std::shared_ptr<ContentFeed>& feed) { return false; }
  virtual void AddItemToFavorites(const std::shared_ptr<ContentItem>& item) {}
  virtual void RemoveItemFromFavorites(const std::shared_ptr<ContentItem>& item) {}
  virtual void AddFeedToFavorites(const std::shared_ptr<ContentFeed>& feed) {}
  virtual void RemoveFeedFromFavorites(const std::shared_ptr<ContentFeed>& feed) {}
  // Opens a send panel with the item attached (after a login when needed).
  virtual void SendItem(const std::shared_ptr<ContentItem>& item) {}
  // Makes the item the wall's selection.
  virtual void SelectItem(const std::shared_ptr<ContentItem>& item) {}
  // The wall shows `feed` now.
  virtual bool IsCurrentFeed(const ContentFeed* feed) { return false; }
  // The selected label of the wall's filter menu; empty when there is none.
  virtual string16 GetFilterMenuLabel() { return string16(); }
};

// Makes the delegates of wall controllers; installed by the library that
// implements them. Main thread only.
class ContentItemUIDelegateFactory : public InstalledService<ContentItemUIDelegateFactory> {
 public:
  virtual ~ContentItemUIDelegateFactory() = default;
  // Never null.
  virtual std::unique_ptr<ContentItemUIDelegate> Create(UIController* controller) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_CONTENT_ITEM_UI_DELEGATE_H_
