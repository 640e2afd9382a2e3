// Placeholder of a wall window's feed controller: the current feed, the
// selection and what the window controller hands it (linked feeds, feed
// specifications, a pending item). History, requests and feed events come
// later.
#ifndef VISTRAMA_CORE_UI_SCREEN_FEED_CONTROLLER_H_
#define VISTRAMA_CORE_UI_SCREEN_FEED_CONTROLLER_H_

#include <memory>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/feeds/content_item_ui_delegate.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

class UIController;

// Owned by its controller. Main thread only.
class FeedController : public sigslot::has_slots<> {
 public:
  // Null without a controller.
  static FeedController* Create(UIController* controller);
  ~FeedController() override;

  // Makes the feed current (null: none); the selection is cleared.
  void SetFeed(const ContentFeedPtr& feed);
  void ClearFeed() { SetFeed(nullptr); }
  const ContentFeedPtr& GetFeed() const { return feed_; }

  // A feed reached by a link: ignored while the window is not open, for a
  // null feed, and when the current feed has the same URL and kind.
  void SetLinkedFeed(const ContentFeedPtr& feed);
  // Opens what the specification describes; `origin` is the URL of the
  // content the request came from (empty: the host). Kept until the request
  // operations exist.
  void SetFeedSpec(const string16& spec, const string16& origin);
  // The item to select once it is in the feed.
  void SetPendingItemGuid(const string16& guid, bool defer_only);

  void SetSelectedItem(const ContentItemPtr& item) { selectedItem_ = item; }
  void ClearSelection() { selectedItem_ = nullptr; }
  const ContentItemPtr& GetSelectedItem() const { return selectedItem_; }

  ContentItemUIDelegate* ui_delegate() const { return uiDelegate_.get(); }
  const string16& last_feed_spec() const { return lastFeedSpec_; }
  const string16& last_feed_spec_origin() const { return lastFeedSpecOrigin_; }
  const string16& pending_item_guid() const { return pendingItemGuid_; }

 private:
  explicit FeedController(UIController* controller);

  UIController* controller_;
  std::unique_ptr<ContentItemUIDelegate> uiDelegate_;
  ContentFeedPtr feed_;
  ContentItemPtr selectedItem_;
  string16 lastFeedSpec_;
  string16 lastFeedSpecOrigin_;
  string16 pendingItemGuid_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_FEED_CONTROLLER_H_
