// Layout actions and layout buttons on a real wall controller: which kind an
// action runs, what each target does, how a button is dressed and wired;
// and, with a real session on the loopback account server, which layout
// requests are signed and what reauthentication does.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "channels/account_layout_fixture.h"
#include "core/channels/layout_action.h"
#include "core/channels/layout_button.h"
#include "core/render/image_size.h"
#include "core/ui/notification_panel.h"
#include "core/ui/panel_container.h"
#include "core/ui/screen/feed_controller.h"

namespace tesselo {
namespace testing_support {
namespace {

using Response = LoopbackHttpServer::Response;

constexpr char kEmptyChannelRss[] =
    "<?xml version='1.0'?><rss version='2.0'><channel><title>R</title></channel></rss>";

class LayoutActionTest : public LayoutManagerTest {
 protected:
  void SetUp() override {
    LayoutManagerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    server_.PutLayout("/discover", "");
    ASSERT_TRUE(Open(u"Discover", server_.Url("/discover")));
    log_->Clear();
  }

  std::vector<std::string> LogOps() const {
    std::vector<std::string> ops;
    for (const auto& entry : log_->entries()) {
      ops.push_back(entry.op + " " + std::to_string(entry.value) +
                    (entry.host.empty() ? "" : " " + Narrow(entry.host)));
    }
    return ops;
  }
};

TEST_F(LayoutActionTest, OneKindRunsByPriority) {
  server_.Put("/rss/a", Response::Text(200, kEmptyChannelRss));
  server_.PutLayout("/shop", "<c:wall rows='3'/>");
  const string16 feed = u"feed:" + server_.Url("/rss/a");
  FeedController* feeds = controller_->GetFeedController();

  // Layout and feed: the layout only, under the name current when built.
  LayoutAction both;
  both.layout = server_.Url("/shop");
  both.feed = feed;
  Task open_layout = BuildLayoutAction(both, manager_);
  ASSERT_TRUE(open_layout);
  open_layout();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(manager_->GetCurrentParams().name, u"Discover");
  EXPECT_EQ(manager_->GetCurrentParams().uri, server_.Url("/shop"));
  EXPECT_EQ(feeds->GetFeed(), nullptr);

  // Feed: the manager's OpenFeed with the message as status text.
  LayoutAction feed_only;
  feed_only.feed = feed;
  feed_only.msg = u"Loading A";
  BuildLayoutAction(feed_only, manager_)();
  ASSERT_NE(feeds->GetFeed(), nullptr);
  EXPECT_EQ(feeds->GetFeed()->GetUrl(), server_.Url("/rss/a"));

  // A message alone, and nothing at all: empty tasks.
  LayoutAction msg_only;
  msg_only.msg = u"just a message";
  EXPECT_FALSE(BuildLayoutAction(msg_only, manager_));
  EXPECT_FALSE(BuildLayoutAction(LayoutAction(), manager_));
  // Without a manager only what needs none is built.
  EXPECT_FALSE(BuildLayoutAction(feed_only, nullptr));

  // URL: leaving through a link, logged as such; the link leaves full
  // screen.
  LayoutAction url;
  url.url = u"http://127.0.0.1/page";
  url.statusMsg = u"not this";
  log_->Clear();
  BuildLayoutAction(url, manager_)();
  ASSERT_EQ(channels_.opened.size(), 1u);
  EXPECT_EQ(channels_.opened[0].url, u"http://127.0.0.1/page");
  EXPECT_EQ(LogOps(), std::vector<std::string>({"SetEndFeedMode 0", "SetCloseMode 3"}));

  // The account panel: the click logged, then the registration panel (no
  // login on this machine yet).
  LayoutAction panel;
  panel.launchRegistrationPanel = true;
  panel.statusMsg = u"not this";
  log_->Clear();
  BuildLayoutAction(panel, manager_)();
  ASSERT_FALSE(LogOps().empty());
  EXPECT_EQ(LogOps().front(),
            "LogButtonClick 57 " + std::string(StatsLog::GetButtonName(
                                       StatsLog::kButtonMetadataShowRegistrationOrLoginPopup)));
  PanelContainer* panels = controller_->GetPanelContainer();
  EXPECT_FALSE(panels->GetRegistrationPanel()->IsHidden());

  // A status message: the wall empties and the notice shows it.
  LayoutAction status;
  status.statusMsg = u"The service is resting";
  log_->Clear();
  BuildLayoutAction(status, manager_)();
  EXPECT_EQ(feeds->GetFeed(), nullptr);
  EXPECT_EQ(controller_->GetNotificationPanel()->message(), u"The service is resting");
  ASSERT_FALSE(LogOps().empty());
  EXPECT_EQ(LogOps().front(), "SetEndFeedMode 0");
}

// Atlas parts of distinct sizes for the images of a description.
class LayoutButtonTest : public LayoutActionTest {
 protected:
  void SetUp() override {
    LayoutActionTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    resourceUp_ = atlas_.Add("res", {30, 12});
    resourceDown_ = atlas_.Add("res.dn", {30, 12});
    iconUp_ = atlas_.Add("ico", {16, 16});
  }

  UIPart resourceUp_;
  UIPart resourceDown_;
  UIPart iconUp_;
};

TEST_F(LayoutButtonTest, DressingFollowsTheDescription) {
  struct Case {
    const char* what;
    LayoutText text;
    LayoutIcon icon;
    LayoutResource resource;
    LayoutFilledRect filled;
    // Expected: which image is up ("resource", "icon", "fill", "text",
    // "none"), and the bounds size.
    const char* up;
    TSSize size;
  };
  LayoutText title;
  title.title = u"Go";
  title.tooltip = u"Go there";
  title.downColor.baseColor = TSColor{1.0f, 0.0f, 0.0f, 1.0f};
  LayoutIcon icon;
  icon.reg = iconUp_;
  icon.width = 20;
  icon.height = 22;
  LayoutResource resource;
  resource.reg = resourceUp_;
  resource.dn = resourceDown_;
  LayoutFilledRect fill;
  fill.rect.width = 40;
  fill.rect.height = 8;
  LayoutFilledRect zero_wide = fill;
  zero_wide.rect.width = 0;
  const TSSize text_size = [&] {
    Button probe;
    ConfigureLayoutButton(&probe, title, LayoutIcon(), LayoutResource(), LayoutFilledRect(),
                          LayoutAction(), u"", manager_);
    return probe.up_part().size;
  }();
  ASSERT_GT(text_size.w, 0.0f);
  ASSERT_GT(text_size.h, 0.0f);

  const std::vector<Case> cases = {
      {"resource and icon: the resource's images at the icon's size",
       title,
       icon,
       resource,
       LayoutFilledRect(),
       "resource",
       {20, 22}},
      {"icon", LayoutText(), icon, LayoutResource(), LayoutFilledRect(), "icon", {20, 22}},
      {"filled rectangle", title, LayoutIcon(), LayoutResource(), fill, "fill", {40, 8}},
      {"a 0-wide rectangle with a title: the text", title, LayoutIcon(), LayoutResource(),
       zero_wide, "text", text_size},
      {"title only", title, LayoutIcon(), LayoutResource(), LayoutFilledRect(), "text", text_size},
      {"nothing to show: unchanged",
       LayoutText(),
       LayoutIcon(),
       LayoutResource(),
       zero_wide,
       "none",
       {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Button button;
    button.SetBounds(TSRect{{0, 0}, {5, 5}});
    button.SetHidden(true);
    ConfigureLayoutButton(&button, c.text, c.icon, c.resource, c.filled, LayoutAction(), u"id",
                          manager_);
    EXPECT_EQ(button.GetBounds().size, c.size);
    const std::string up = c.up;
    if (up == "none") {
      EXPECT_FALSE(button.up_part().bitmap);
      EXPECT_TRUE(button.IsHidden());
      continue;
    }
    EXPECT_FALSE(button.IsHidden());
    EXPECT_TRUE(button.enabled());
    if (up == "resource") {
      EXPECT_EQ(button.up_part().bitmap, resourceUp_.bitmap);
      EXPECT_EQ(button.down_part().bitmap, resourceDown_.bitmap);
    } else if (up == "icon") {
      EXPECT_EQ(button.up_part().bitmap, iconUp_.bitmap);
    } else if (up == "fill") {
      EXPECT_EQ(button.up_part().size, (TSSize{40, 8}));
      EXPECT_EQ(button.down_part().bitmap, button.up_part().bitmap);
    } else {
      // Two renderings of the title: white, and red while pressed.
      EXPECT_TRUE(button.up_part().bitmap);
      EXPECT_TRUE(button.down_part().bitmap);
      EXPECT_NE(button.up_part().bitmap, button.down_part().bitmap);
      EXPECT_EQ(button.GetTooltip(), u"Go there");
    }
  }
}

TEST_F(LayoutButtonTest, AHugeFilledRectangleIsClamped) {
  LayoutFilledRect huge;
  huge.rect.width = 1e9f;
  huge.rect.height = 1e9f;
  Button button;
  ConfigureLayoutButton(&button, LayoutText(), LayoutIcon(), LayoutResource(), huge, LayoutAction(),
                        u"id", manager_);
  const TSSize limit = GetMaxDecodeSize();
  ASSERT_TRUE(button.up_part().bitmap);
  EXPECT_LE(button.up_part().size.w, limit.w);
  EXPECT_LE(button.up_part().size.h, limit.h);
  EXPECT_GT(button.up_part().size.w, 0.0f);
}

TEST_F(LayoutButtonTest, AClickLogsTheIdAndRunsTheActionAndNoActionKeepsTheOldClick) {
  server_.PutLayout("/shop", "<c:wall rows='3'/>");
  LayoutText title;
  title.title = u"Shop";
  LayoutAction open_shop;
  open_shop.layout = server_.Url("/shop");
  Button button;
  int old_clicks = 0;
  button.set_on_click([&old_clicks] { ++old_clicks; });
  // Dressed without an action: the old click stays.
  ConfigureLayoutButton(&button, title, LayoutIcon(), LayoutResource(), LayoutFilledRect(),
                        LayoutAction(), u"shop-button", manager_);
  button.Click(true);
  EXPECT_EQ(old_clicks, 1);
  EXPECT_TRUE(LogOps().empty());

  // With an action: logged under the id, then the action runs.
  ConfigureLayoutButton(&button, title, LayoutIcon(), LayoutResource(), LayoutFilledRect(),
                        open_shop, u"shop-button", manager_);
  button.Click(true);
  EXPECT_EQ(old_clicks, 1);
  EXPECT_EQ(LogOps(), std::vector<std::string>({"LogNamedButtonClick 0 shop-button"}));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(manager_->GetCurrentParams().uri, server_.Url("/shop"));
  EXPECT_EQ(wall()->layout_rows(), 3);

  // The records' own forms dress from their own fields.
  LayoutButton description;
  description.text.title = u"Again";
  description.id = u"again";
  Button other;
  description.ConfigureButton(&other, manager_);
  EXPECT_TRUE(other.up_part().bitmap);
  LayoutSubheader group;
  group.icon.reg = iconUp_;
  Button own;
  group.ConfigureButton(&own, manager_);
  EXPECT_EQ(own.up_part().bitmap, iconUp_.bitmap);
  // A null target is ignored.
  ConfigureLayoutButton(nullptr, title, LayoutIcon(), LayoutResource(), LayoutFilledRect(),
                        open_shop, u"x", manager_);
}

TEST(LayoutFindButtonsTest, AGroupWithoutButtonsIsFoundAndAMissingOneIsNot) {
  Layout layout;
  layout.buttons[u"ll"];
  LayoutButton button;
  button.location = u"ln";
  AddButtonToGroups(button, layout.buttons);
  ASSERT_NE(layout.FindButtons(u"ll"), nullptr);
  EXPECT_TRUE(layout.FindButtons(u"ll")->buttons.empty());
  ASSERT_NE(layout.FindButtons(u"ln"), nullptr);
  EXPECT_EQ(layout.FindButtons(u"ln")->buttons.size(), 1u);
  EXPECT_EQ(layout.FindButtons(u"xx"), nullptr);
}

// A real login on the loopback account server, whose sessions check the
// signatures of the layout requests.
class SignedLayoutTest : public AccountLayoutTest {
 protected:
  void SetUp() override {
    AccountLayoutTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    account_.AddUser("alice@example.com", "secret");
    server_.onRequest = [this](const LayoutServer::Request& request) {
      std::lock_guard<std::mutex> lock(mutex_);
      signedRequests_.push_back(account_.IsSignedBySession(request, std::string()));
      hadSessionHeader_.push_back(request.Header("Session").has_value() ||
                                  request.Header("Signature").has_value());
    };
    LoginManager::Instance()->Login(u"alice@example.com", u"secret", false);
    ASSERT_TRUE(pump_.RunUntil([] { return LoginManager::Instance()->IsLoggedIn(false); }));
  }
  void TearDown() override {
    server_.onRequest = nullptr;
    AccountLayoutTest::TearDown();
  }

  std::mutex mutex_;
  std::vector<bool> signedRequests_;
  std::vector<bool> hadSessionHeader_;
};

TEST_F(SignedLayoutTest, OnlyTrustedHostsGetTheSessionsSignature) {
  server_.PutLayout("/discover", "<c:wall rows='2'/>");
  server_.PutLayout("/shop", "<c:wall rows='3'/>");
  // 127.0.0.1 is one of the build's test hosts: signed, and the account
  // server accepts the signature.
  ASSERT_TRUE(Open(u"Discover", server_.Url("/discover")));
  // "localhost" is admitted only as the local machine: no session headers.
  ASSERT_TRUE(Open(u"Shopping", server_.LocalhostUrl("/shop")));
  EXPECT_EQ(wall()->layout_rows(), 3);
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(signedRequests_, std::vector<bool>({true, false}));
  EXPECT_EQ(hadSessionHeader_, std::vector<bool>({true, false}));
}

TEST_F(SignedLayoutTest, AReauthenticateActionReachesTheRealSession) {
  LayoutAction again;
  again.reauthenticate = true;
  again.statusMsg = u"not this";
  Task task = BuildLayoutAction(again, manager_);
  ASSERT_TRUE(task);
  const int before = account_.CountTargets("Auth/Reauthenticate/");
  task();
  EXPECT_EQ(LoginManager::Instance()->state(), kLoginStateAuthorizing);
  ASSERT_TRUE(pump_.RunUntil([] { return LoginManager::Instance()->IsLoggedIn(false); }));
  EXPECT_EQ(account_.CountTargets("Auth/Reauthenticate/"), before + 1);
}

}  // namespace
}  // namespace testing_support
}  // namespace tesselo
