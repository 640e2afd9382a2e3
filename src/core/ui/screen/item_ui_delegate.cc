/*
 * Carries out what a user does to an item or feed on the wall: it changes the favourites through
 * CollectionManager, opens send panels and answers questions about the interface. A request made
 * without a login is refused and kept in a pending slot; the login state handler arms
 * authorizing_, and the next collections notice empties the slots. The store is searched before
 * each change to the favourites, so repeating an action neither adds a second record nor removes a
 * missing one. Lookups of the interface start at the controller and pass null on, so without one
 * the store still changes while panels, button logs and marks are left out.
 */
#include "core/ui/screen/item_ui_delegate.h"

#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/store/attachment.h"
#include "core/store/collection.h"
#include "core/store/feed.h"
#include "core/store/login_manager.h"
#include "core/ui/message_compose_field.h"
#include "core/ui/panel_container.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/filter_menu.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/ui_controller_host.h"
#include "core/ui/screen/upper_nav_layer.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

namespace {

// The favourites are the private collection.
constexpr bool kFavorites = false;

// Null stands for "do not log"; the callers test the result before they use it.
StatsLog* LogOf(UIController* controller) {
  return controller != nullptr ? controller->GetStatsLog() : nullptr;
}

void LogButton(UIController* controller, StatsLog::ButtonId button) {
  if (StatsLog* log = LogOf(controller)) log->LogButtonClick(button);
}

// Star and unstar share their records but the item event.
void LogStar(UIController* controller, const ContentItemPtr& item, ItemEventType event) {
  LogButton(controller, StatsLog::kButtonMetadataStar);
  // Goes to the shared log and not to the controller's, so it is recorded without a controller
  // too.
  SharedStatsLog::Get()->RecordFeatureUse(UserActivityLog_RepeatUsageStatusEvent::kFeatureStar);
  if (StatsLog* log = LogOf(controller)) log->LogItemEvent(item, event);
}

// The panel container lives in the HUD, a member of the main layer, so the main layer is tested
// before the container is asked for.
PanelContainer* PanelsOf(UIController* controller) {
  return controller != nullptr && controller->GetMainLayer() != nullptr
             ? controller->GetPanelContainer()
             : nullptr;
}

}  // namespace

ScreenItemUIDelegate::ScreenItemUIDelegate(UIController* controller) : controller_(controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The two connections work as a pair: the login signal sets authorizing_, and the collections
  // signal consumes it to run the pending requests.
  LoginManager::StateChanged.connect(this, &ScreenItemUIDelegate::OnLoginStateChanged);
  DsObjectManagerT<Collection>::Changed().connect(this,
                                                  &ScreenItemUIDelegate::OnCollectionsChanged);
}

ScreenItemUIDelegate::~ScreenItemUIDelegate() = default;

// There is one slot, so a later refused item replaces an earlier one: after requests for A and
// then B, the next login adds B alone.
bool ScreenItemUIDelegate::RequestFavoriteItem(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (EnsureLoggedIn()) return true;
  pendingFavoriteItem_ = item;
  return false;
}

// Feeds have a slot of their own, so a waiting feed and a waiting item do not displace each other.
bool ScreenItemUIDelegate::RequestFavoriteFeed(const ContentFeedPtr& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (EnsureLoggedIn()) return true;
  pendingFavoriteFeed_ = feed;
  return false;
}

void ScreenItemUIDelegate::AddItemToFavorites(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!item) return;
  // Logged before the store is searched, so starring an item that is already a favourite is logged
  // as well.
  LogStar(controller_, item, UserActivityLog_ItemEvent::kItemStar);
  CollectionManager* collections = CollectionManager::Instance();
  // FindAttachment gives a local id, or 0 when the item is not in the collection. The test matters
  // after a login too: a kept request may name an item the account already has.
  if (collections->FindAttachment(item, kFavorites) == 0) {
    collections->AddAttachments({Attachment(item)}, kFavorites);
  }
  // Takes off the mark that an earlier removal may have left on the cell.
  MarkPlacesCell(item, false);
}

void ScreenItemUIDelegate::RemoveItemFromFavorites(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!item) return;
  LogStar(controller_, item, UserActivityLog_ItemEvent::kItemUnstar);
  CollectionManager* collections = CollectionManager::Instance();
  // The id found is the one the removal needs. With 0 there is nothing to remove, but the cell is
  // marked all the same.
  if (const uint64_t local_id = collections->FindAttachment(item, kFavorites)) {
    collections->RemoveAttachments({local_id}, kFavorites);
  }
  // Looking at the favourites in "Places", a removed item stays, marked.
  MarkPlacesCell(item, true);
}

void ScreenItemUIDelegate::AddFeedToFavorites(const ContentFeedPtr& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!feed) return;
  LogButton(controller_, StatsLog::kButtonMetadataFeedStar);
  CollectionManager* collections = CollectionManager::Instance();
  // As for items, 0 means the feed is not in the collection yet, and a second add is skipped.
  if (collections->FindFeed(feed, kFavorites) == 0) {
    collections->AddFeeds({Feed(feed)}, kFavorites);
  }
}

void ScreenItemUIDelegate::RemoveFeedFromFavorites(const ContentFeedPtr& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!feed) return;
  // Adding and removing a feed log the same button id; unlike items, feeds log no event that tells
  // the two apart.
  LogButton(controller_, StatsLog::kButtonMetadataFeedStar);
  CollectionManager* collections = CollectionManager::Instance();
  if (const uint64_t local_id = collections->FindFeed(feed, kFavorites)) {
    collections->RemoveFeeds({local_id}, kFavorites);
  }
}

void ScreenItemUIDelegate::SendItem(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // An item the attachment grid refuses would open an empty panel; nor is a
  // login asked for it.
  if (!MessageComposeField::CanAttach(item)) return;
  if (!EnsureLoggedIn()) {
    pendingSendItem_ = item;
    return;
  }
  PanelContainer* panels = PanelsOf(controller_);
  // The position (0, 0) is provisional: the final one needs the panel's size and the number of
  // open panels, and is set at the end.
  SendPanel* panel = panels != nullptr ? panels->OpenSendPanel(TSPoint{0, 0}) : nullptr;
  if (panel == nullptr) return;
  if (!panel->compose()->AddAttachment(item)) {
    // Its picture failed before (the bitmap cache remembers): nothing to send.
    panels->CloseSendPanel(panel);
    return;
  }
  // Logged after the attachment is accepted, so a panel closed again above does not count as a
  // started message.
  LogButton(controller_, StatsLog::kButtonMetadataStartMessage);
  if (TextLayer* entry = panel->recipients()->entry()) entry->SetFocused(true);
  // Panels opened one after another stand 5 units apart.
  const float step = PanelContainer::kSendPanelStep * panels->send_panels().size();
  const TSSize size = panel->GetSize();
  // With a step of 5 and two panels in the list, the offset is (10, 10): a mouse at (300, 200)
  // puts the corner at (310, 210) if the panel fits there.
  panel->SetFrame(TSRect{GetPanelPosition(size, TSPoint{step, step}), size});
}

void ScreenItemUIDelegate::SelectItem(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (controller_ == nullptr) return;
  if (FeedController* feeds = controller_->GetFeedController()) feeds->SetSelectedItem(item);
}

// Compares object identity, not URLs: a second feed object for the same URL is not the current
// feed. Null is never current, as a shown feed is required first.
bool ScreenItemUIDelegate::IsCurrentFeed(const ContentFeed* feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FeedController* feeds = controller_ != nullptr ? controller_->GetFeedController() : nullptr;
  return feeds != nullptr && feeds->GetFeed() != nullptr && feeds->GetFeed().get() == feed;
}

// Walks from the controller to the menu and gives an empty label as soon as one link of the chain
// is missing.
string16 ScreenItemUIDelegate::GetFilterMenuLabel() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  MainLayer* main = controller_ != nullptr ? controller_->GetMainLayer() : nullptr;
  UpperNavLayer* upper = main != nullptr ? main->hud().GetUpperNav() : nullptr;
  FilterMenu* menu = upper != nullptr ? upper->GetFilterMenu() : nullptr;
  return menu != nullptr ? menu->GetSelectedLabel() : string16();
}

bool ScreenItemUIDelegate::EnsureLoggedIn() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LoginManager* login = LoginManager::Instance();
  if (login->IsLoggedIn(false)) return true;
  // Being logged in and being logged out are separate questions: while a login is running neither
  // holds, so no panel is offered and the result is false.
  if (login->IsLoggedOut(false)) {
    LogButton(controller_, StatsLog::kButtonMetadataShowRegistrationOrLoginPopup);
    if (PanelContainer* panels = PanelsOf(controller_)) {
      panels->ShowAccountPanel(GetPanelPosition(panels->GetAccountPanelSize(), TSPoint{0, 0}));
    }
  }
  // Asked again instead of returning false, so a login completed while the panel was being shown
  // still counts.
  return login->IsLoggedIn(false);
}

void ScreenItemUIDelegate::MarkPlacesCell(const ContentItemPtr& item, bool on) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (controller_ == nullptr || controller_->GetMainLayer() == nullptr) return;
  LayoutManager* layouts = controller_->GetLayoutManager();
  if (layouts == nullptr || !layouts->IsCurrentLayout(kPlacesLayout)) return;
  WallLayer* wall = controller_->GetMainLayer()->content().GetWallLayer();
  // An item that has no cell on the wall is passed over.
  if (WallCell* cell = wall->GetCellForItem(item)) cell->SetHighlighted(on);
}

TSPoint ScreenItemUIDelegate::GetPanelPosition(const TSSize& size, const TSPoint& offset) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const Window* window = controller_ != nullptr ? controller_->GetWindow() : nullptr;
  if (window == nullptr) return TSPoint{kPanelMargin + offset.x, kPanelMargin + offset.y};
  // The mouse location is in camera units, while PlacePanel works in window pixels, so it is
  // converted first.
  return PlacePanel(window->CameraToPixel(window->GetState().mouseLoc), window->GetViewport(), size,
                    offset);
}

// The margin comes in when an edge is crossed, not before. In a viewport of 1000 by 800 at the
// origin, a panel of 300 by 200 for a mouse at (900, 100) would end at 1200, so x becomes 1000 -
// 20 - 300 = 680, while y stays 100. A panel at x = 5 is left there.
TSPoint ScreenItemUIDelegate::PlacePanel(const TSPoint& mouse, const TSRect& viewport,
                                         const TSSize& size, const TSPoint& offset) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  TSPoint p{mouse.x + offset.x, mouse.y + offset.y};
  const float left = viewport.origin.x;
  const float top = viewport.origin.y;
  const float right = left + viewport.size.w;
  const float bottom = top + viewport.size.h;
  if (p.x < left) p.x = left + kPanelMargin;
  if (p.y < top) p.y = top + kPanelMargin;
  // Tested after the left and top edges, so for a panel too large for the window the right and
  // bottom edges decide.
  if (p.x + size.w > right) p.x = right - kPanelMargin - size.w;
  if (p.y + size.h > bottom) p.y = bottom - kPanelMargin - size.h;
  return p;
}

// Logging out strips the favourite flags, which described the account's collection. States without
// a branch, "Logged In" among them, leave authorizing_ alone, so it lasts from "Authorizing" until
// the collections arrive. The pending requests are not cleared on failure; a later login still
// runs them.
void ScreenItemUIDelegate::OnLoginStateChanged(const string16& state) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (state == kLoginStateNotLoggedIn) {
    ContentItem::RemovePropertyFromAll(kItemFavoriteKey);
    ContentFeed::RemovePropertyFromAll(kFeedFavoriteKey);
    authorizing_ = false;
  } else if (state == kLoginStateLoginFailed) {
    authorizing_ = false;
  } else if (state == kLoginStateAuthorizing) {
    authorizing_ = true;
  }
}

void ScreenItemUIDelegate::OnCollectionsChanged(const DsObjectManager::Notifications&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!authorizing_) return;
  // Cleared before the requests run: they change the collections themselves, and a notice raised
  // by that must not start this again.
  authorizing_ = false;
  // Each runs once; a request refused again is kept anew by its own path.
  if (ContentItemPtr item = std::move(pendingFavoriteItem_)) {
    // An item whose feed is null matches neither branch below, and its request is dropped.
    const ContentFeedPtr feed = item->GetFeed();
    if (feed != nullptr && feed->uiDelegate_ != nullptr) {
      // Through the item's favourite hook, now logged in.
      item->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeExternal);
    } else if (feed != nullptr) {
      // A feed no wall shows has no hook to pass through: add it here.
      AddItemToFavorites(item);
      item->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
    }
  }
  // Goes through SendItem from the top, so the attachment and login checks are made again.
  if (ContentItemPtr item = std::move(pendingSendItem_)) SendItem(item);
  if (ContentFeedPtr feed = std::move(pendingFavoriteFeed_)) {
    if (feed->uiDelegate_ != nullptr) {
      feed->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeExternal);
    } else {
      AddFeedToFavorites(feed);
      feed->Set(kFeedFavoriteKey, u"true", PropertyGroup::kChangeInitialize);
    }
  }
}

ScreenItemUIDelegateFactory* ScreenItemUIDelegateFactory::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Never deleted, so code that runs during exit cannot find it destroyed.
  static ScreenItemUIDelegateFactory* const factory = new ScreenItemUIDelegateFactory;
  return factory;
}

std::unique_ptr<ContentItemUIDelegate> ScreenItemUIDelegateFactory::Create(
    UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return std::make_unique<ScreenItemUIDelegate>(controller);
}

}  // namespace tesselo
