// The bridge from feeds and items to the user's favourites and the
// interface. The wall's feed controller owns one and hands it to its current
// feed; feeds and items only call it.
#ifndef VISTRAMA_CORE_FEEDS_CONTENT_ITEM_UI_DELEGATE_H_
#define VISTRAMA_CORE_FEEDS_CONTENT_ITEM_UI_DELEGATE_H_

#include <memory>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

class ContentFeed;
class ContentItem;

// Only the calls that feeds and items make, each doing nothing here: the
// account side (collections, login, panels, usage log) fills them in. Main
// thread only.
class ContentItemUIDelegate : public sigslot::has_slots<> {
 public:
  ~ContentItemUIDelegate() override = default;

  // True when a user is logged in; otherwise the request is kept for after
  // the login and false comes back.
  virtual bool RequestFavoriteItem(const std::shared_ptr<ContentItem>& item) { return false; }
  virtual bool RequestFavoriteFeed(const std::shared_ptr<ContentFeed>& feed) { return false; }
  virtual void AddItemToFavorites(const std::shared_ptr<ContentItem>& item) {}
  virtual void RemoveItemFromFavorites(const std::shared_ptr<ContentItem>& item) {}
  virtual void AddFeedToFavorites(const std::shared_ptr<ContentFeed>& feed) {}
  virtual void RemoveFeedFromFavorites(const std::shared_ptr<ContentFeed>& feed) {}
  virtual void SendItem(const std::shared_ptr<ContentItem>& item) {}
  // The selected label of the wall's filter menu; empty when there is none.
  virtual string16 GetFilterMenuLabel() { return string16(); }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_CONTENT_ITEM_UI_DELEGATE_H_
