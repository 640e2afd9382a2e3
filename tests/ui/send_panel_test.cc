// The send panel in the panel container against the loopback account
// server: its layout, what a send hands to the server and logs, a send that
// makes no request, the close button and Esc, and items dropped on it.
#include "core/ui/send_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/utf.h"
#include "core/render/stats_log.h"
#include "core/store/contact.h"
#include "core/store/login_manager.h"
#include "platform/linux/image_decoder_linux.h"
#include "store/server_session_test_support.h"
#include "support/loopback_http_server.h"
#include "support/test_images.h"
#include "ui/account_panels_fixture.h"

namespace tesselo {
namespace {

// Drives one send panel, opened by the panel container in a logged-in loopback session, through a
// send that reaches the server, sends that make no request, and a cancel by button or by Esc. The
// tests act on the panel's child layers and then read the owner's stats log, the feature recorder
// and the account server's record of requests. The set-up clears both logs, so the expected lists
// hold what the test itself caused. A panel goes in two stages: it is closed or hidden at once,
// then leaves the container's list after its fade and a turn of the loop.
constexpr uint64_t kCarol = 77;

// Keeps the features in call order as plain ints, so a test can compare the whole list and also
// notice a repeated or extra call.
class FeatureRecorder : public SharedStatsLog {
 public:
  void RecordFeatureUse(UsageFeature feature) override { features.push_back(feature); }
  std::vector<int> features;
};

// Each test starts with alice logged in, two contacts on her list and one open, fully faded-in
// panel. panel_ is a plain pointer into the container's panels: no test reads it after finding the
// container's list empty.
class SendPanelTest : public ServerSessionTest, protected testing_support::AccountPanelsDriver {
 protected:
  void SetUp() override {
    // A fatal failure in the base set-up only returns from that function. The wrapper makes this
    // one stop as well, instead of going on without a session.
    ASSERT_NO_FATAL_FAILURE(ServerSessionTest::SetUp());
    BitmapManager::Create();
    ASSERT_TRUE(images_.Start());
    server_.AddContact(alice_, bob_, "Bob", "bob@example.com");
    server_.AddContact(alice_, kCarol, "Carol", "carol@x.org");
    LogIn(u"alice@example.com", u"secret");
    // The tests build contact chips from local ids, so the log-in must already have brought the
    // contacts into the store; 0 means there is no such contact.
    ASSERT_NE(Local(bob_), 0u);
    // Features recorded up to here belong to the log-in, not to the test.
    features_.features.clear();
    Advance(0.0);
    // The grip's art gives it its size.
    atlas_.Add("panel.resize", {12, 12});
    panel_ = container_->OpenSendPanel({100, 50});
    ASSERT_NE(panel_, nullptr);
    EndFades();
    // Cleared last, after the panel has opened and faded in, so entry 0 of the log is the first
    // thing the test itself did.
    log().Clear();
  }
  void TearDown() override {
    // Order matters: with the image server stopped, loads still in flight can only finish or fail,
    // and the loop turns until none is left or the patience runs out. Only then does the base take
    // down the session those loads might call back into.
    images_.Stop();
    loop_.RunUntil([] { return BitmapManager::Instance()->in_flight_count() == 0; },
                   testing_support::kPatienceSeconds);
    ServerSessionTest::TearDown();
  }

  // Chips are made from the store's local ids, while the server reports its own contact ids; this
  // goes from the second to the first.
  static uint64_t Local(uint64_t contact_id) {
    return ContactManager::Instance()->GetLocalId(contact_id);
  }
  RecordingStatsLog& log() { return *owner_.log; }
  // An item with a thumbnail on the image server.
  ContentItemPtr Item(const std::string& name, bool sendable = true) {
    // The feed pointer is empty, so the item belongs to no feed and stands on its own.
    auto item = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
    // The guid is the bare name, and it is this, not the link, that comes back in the ContentId
    // elements of a sent message.
    item->guid_ = Utf8ToUtf16(name);
    item->link_ = u"http://items.example/" + Utf8ToUtf16(name);
    item->thumbnails_.push_back(
        MediaResource{Utf8ToUtf16(images_.Url("/" + name + ".png")), u"", u"", -1, -1});
    item->canSend_ = sendable;
    return item;
  }
  TSPoint Camera(float x, float y) const { return window_.PixelToCamera(TSPoint{x, y}); }
  int SendRequests() { return server_.CountTargets("Messages/Send/"); }

  static LoopbackHttpServer::Response Picture(const LoopbackHttpServer::Request&) {
    // Static, so the picture is encoded at the first request and reused for later ones. The
    // request is ignored: every path gets the same picture.
    static const test_images::Bytes png = test_images::EncodePngArgb(
        test_images::Quadrants(40, 30, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF), 40, 30);
    LoopbackHttpServer::Response response;
    response.headers = {{"Content-Type", "image/png"}};
    response.parts = {std::string(png.begin(), png.end())};
    return response;
  }

  ImageDecoderLinux decoder_;
  // Members are destroyed in reverse order, so this install ends before the decoder it points to.
  // The feature recorder and its install below follow the same order.
  ImageDecoder::ScopedInstall decoderInstalled_{&decoder_};
  FeatureRecorder features_;
  SharedStatsLog::ScopedInstall featuresInstalled_{&features_};
  LoopbackHttpServer images_{&SendPanelTest::Picture};
  SendPanel* panel_ = nullptr;
};

TEST_F(SendPanelTest, LayoutFollowsTheFieldsAndOnlyTheWidthResizes) {
  const float r = panel_->recipients()->GetBounds().size.h;
  const float c = panel_->compose()->GetBounds().size.h;
  const TSSize button = panel_->send_button()->GetBounds().size;
  EXPECT_EQ(panel_->GetBounds().size.w, 375.0f);
  // Margins and gaps are 10: the fields are 375 - 2 * 10 = 355 wide, and each part starts 10 below
  // the one before. With r = 30, c = 100 and a button 24 high, the message field is at 75, the
  // button at 185 and the panel's height is 219.
  EXPECT_EQ(panel_->recipients()->GetFrame(), (TSRect{{10, 35}, {355, r}}));
  EXPECT_EQ(panel_->compose()->GetFrame(), (TSRect{{10, r + 45}, {355, c}}));
  EXPECT_EQ(panel_->send_button()->GetFrame(),
            (TSRect{{355 - button.w, r + c + 55}, button}));
  EXPECT_EQ(panel_->GetBounds().size.h, r + c + 55 + button.h + 10);

  const TSRect frame = panel_->GetFrame();
  // Wider by 100 at the same height: the fields grow to 455 and the button keeps its size, moving
  // right by the same 100.
  panel_->SetBounds(TSRect{{0, 0}, {475, frame.size.h}});
  Advance(0.0);
  EXPECT_EQ(panel_->recipients()->GetFrame().size.w, 455.0f);
  EXPECT_EQ(panel_->compose()->GetFrame().size.w, 455.0f);
  EXPECT_EQ(panel_->send_button()->GetFrame().origin.x, 455 - button.w);

  // Pulled down by the grip: the next layout takes the height back.
  const TSPoint grip = Camera(frame.origin.x + 475 - 6, frame.origin.y + frame.size.h - 6);
  // The point is 6 in from both edges of the corner, the middle of the 12 by 12 grip added in
  // SetUp. The drag mode shows that the press hit the grip and not the panel's body.
  window_.DispatchMouseButton(0, true, 1, grip, 0);
  ASSERT_EQ(panel_->drag_mode(), PanelLayer::kDragResize);
  WindowEvent drag;
  drag.dragDelta = TSPoint{0, 80};
  panel_->OnMouseDrag(drag);
  window_.DispatchMouseButton(0, false, 1, grip, 0);
  Advance(0.0);
  // The width set above stays, but the 80 of the drag must be gone from the height.
  EXPECT_EQ(panel_->GetBounds().size, (TSSize{475, frame.size.h}));
}

TEST_F(SendPanelTest, TypedAddressIsCommittedBySend) {
  Type(panel_->recipients()->entry(), u"New@Example.org");
  panel_->send_button()->Click(true);
  Settle();
  const std::vector<std::string> sent = Sent("Messages/Send/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(AccountServer::Elements(sent[0], "Route"),
            std::vector<std::string>{"Email:new@example.org"});
  EXPECT_TRUE(panel_->closed());
}

TEST_F(SendPanelTest, SendHandsOverTheMessageAndLogsIt) {
  ASSERT_TRUE(panel_->recipients()->AddContactChip(Local(bob_)));
  ASSERT_TRUE(panel_->recipients()->AddContactChip(Local(kCarol)));
  ASSERT_TRUE(panel_->recipients()->AddAddressChip(u"dave@y.org"));
  for (const char* name : {"one", "two", "three"}) panel_->compose()->AddAttachment(Item(name));
  ASSERT_EQ(panel_->compose()->grid()->cells().size(), 3u);
  panel_->send_button()->Click(true);

  // The logs and the notification are read before Settle, so they show what the click does at
  // once, without waiting for the server's answer.
  EXPECT_EQ(log().ButtonNames(), std::vector<std::string>{"kButtonMessagePopupSend"});
  std::vector<std::string> ops = log().Ops();
  EXPECT_EQ(ops, (std::vector<std::string>{"LogButtonClick", "LogSendMessage", "LogMessageEvent"}));
  ASSERT_EQ(log().entries().size(), 3u);
  const RecordingStatsLog::Entry& send = log().entries()[1];
  EXPECT_EQ(send.value, 0);
  // Two contacts and one typed address count alike as recipients: 2 + 1 = 3.
  EXPECT_EQ(send.recipients, 3);
  EXPECT_EQ(send.items, 3);
  // The panel itself is the key of both entries, which ties the send to its message event.
  EXPECT_EQ(send.key, panel_);
  EXPECT_EQ(log().entries()[2].value, UserActivityLog_MessageEvent_MessageEventType_kMessageSend);
  EXPECT_EQ(log().entries()[2].key, panel_);
  EXPECT_EQ(features_.features,
            std::vector<int>{UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureSendMessage});
  EXPECT_EQ(container_->GetNotificationPanel()->message(),
            Localize("notification-panel.message-sent"));

  Settle();
  const std::vector<std::string> documents = Sent("Messages/Send/");
  ASSERT_EQ(documents.size(), 1u);
  const std::vector<AccountServer::SentMessage> delivered = server_.sent();
  ASSERT_EQ(delivered.size(), 1u);
  // Contacts arrive as server ids in the order of their chips; the plain address is not among them
  // and travels as a Route element.
  EXPECT_EQ(delivered[0].recipients, (std::vector<uint64_t>{bob_, kCarol}));
  EXPECT_EQ(delivered[0].body, "");
  EXPECT_EQ(AccountServer::Elements(documents[0], "Route"),
            std::vector<std::string>{"Email:dave@y.org"});
  EXPECT_EQ(AccountServer::Elements(documents[0], "ContentId"),
            (std::vector<std::string>{"one", "two", "three"}));

  // Sent: the buttons do nothing more, and the panel goes once faded out.
  log().Clear();
  panel_->close_button()->Click(true);
  panel_->send_button()->Click(true);
  EXPECT_TRUE(log().entries().empty());
  EndFades();
  loop_.RunOnce(0.0);
  EXPECT_TRUE(container_->send_panels().empty());
  Settle();
  // Still one: the second click on Send added no request.
  EXPECT_EQ(SendRequests(), 1);
}

// With no chip and no typed address even the click goes unlogged, unlike the send to an unknown
// contact below.
TEST_F(SendPanelTest, SendWithoutRecipientsDoesNothing) {
  Type(panel_->message_text(), u"hello");
  panel_->send_button()->Click(true);
  EXPECT_TRUE(log().entries().empty());
  EXPECT_FALSE(panel_->closed());
  EXPECT_TRUE(panel_->IsShown());
  EXPECT_EQ(panel_->message_text()->GetText(), u"hello");
}

TEST_F(SendPanelTest, SendThatMakesNoRequestKeepsThePanelAndSaysSo) {
  // A contact the store does not hold has no server id: nobody to send to.
  ASSERT_TRUE(panel_->recipients()->AddContactChip(987654321));
  Type(panel_->message_text(), u"kept");
  panel_->compose()->AddAttachment(Item("kept"));
  panel_->send_button()->Click(true);
  // A chip is present, so the click counts and is logged, but no send, message event or feature
  // follows because no request was made.
  EXPECT_EQ(log().Ops(), std::vector<std::string>{"LogButtonClick"});
  EXPECT_TRUE(features_.features.empty());
  EXPECT_FALSE(panel_->closed());
  EndFades();
  // The same wait after which a sent panel is gone; this one must still be there with its text,
  // chip and picture.
  loop_.RunOnce(0.0);
  ASSERT_EQ(container_->send_panels().size(), 1u);
  EXPECT_TRUE(panel_->IsShown());
  EXPECT_EQ(panel_->message_text()->GetText(), u"kept");
  EXPECT_EQ(panel_->recipients()->GetChips().size(), 1u);
  EXPECT_EQ(panel_->compose()->grid()->cells().size(), 1u);
  EXPECT_EQ(container_->GetNotificationPanel()->message(),
            Localize("notification-panel.message-not-sent"));
  Settle();
  EXPECT_EQ(SendRequests(), 0);
}

TEST_F(SendPanelTest, CloseButtonLogsOneCancel) {
  panel_->close_button()->Click(true);
  // The second click finds the panel already closed; otherwise the log would hold four entries
  // instead of two.
  panel_->close_button()->Click(true);
  EXPECT_EQ(log().ButtonNames(), std::vector<std::string>{"kButtonMessagePopupCancel"});
  EXPECT_EQ(log().Ops(), (std::vector<std::string>{"LogButtonClick", "LogMessageEvent"}));
  EXPECT_EQ(log().entries()[1].value, UserActivityLog_MessageEvent_MessageEventType_kMessageCancel);
  EndFades();
  loop_.RunOnce(0.0);
  EXPECT_TRUE(container_->send_panels().empty());
}

TEST_F(SendPanelTest, EscCancelsAndNothingIsSentDuringTheFade) {
  ASSERT_TRUE(panel_->recipients()->AddAddressChip(u"dave@y.org"));
  Type(panel_->message_text(), u"never sent");
  Key(kKeyEscape);
  // Esc logs the cancel event alone, with no button click before it as the close button has.
  EXPECT_EQ(log().Ops(), std::vector<std::string>{"LogMessageEvent"});
  EXPECT_EQ(log().entries()[0].value, UserActivityLog_MessageEvent_MessageEventType_kMessageCancel);
  EXPECT_FALSE(panel_->IsShown());
  // Still fading out: the button does nothing.
  panel_->send_button()->Click(true);
  panel_->close_button()->Click(true);
  EXPECT_EQ(log().entries().size(), 1u);
  EndFades();
  loop_.RunOnce(0.0);
  EXPECT_TRUE(container_->send_panels().empty());
  Settle();
  EXPECT_EQ(SendRequests(), 0);
}

TEST_F(SendPanelTest, SendableDropsAreAttachedLocalOnesRefused) {
  const ContentItemPtr web = Item("web");
  const ContentItemPtr local = Item("local", false);
  // Sendable, but the grid cannot show them: no picture, or one that failed.
  const ContentItemPtr bare = Item("bare");
  bare->thumbnails_.clear();
  const ContentItemPtr failed = Item("failed");
  failed->thumbnails_ = {MediaResource{u"", u"", u"", -1, -1}};
  for (const ContentItemPtr& item : {local, bare, failed}) {
    SCOPED_TRACE(Utf16ToUtf8(item->guid_));
    const DragInfo refused = DragInfo::OfItem(item, nullptr);
    // The item named failed still has a thumbnail record, so entering accepts it with 3 and lights
    // the field; its refusal comes at the drop. The other two are turned away on entering with 0.
    EXPECT_EQ(panel_->OnDragEnter(refused), item == failed ? 3 : 0);
    EXPECT_EQ(panel_->compose()->drop_highlight(), item == failed);
    EXPECT_EQ(panel_->OnDrop(refused), 0);
    EXPECT_FALSE(panel_->compose()->drop_highlight());
  }
  // A drag that carries no item is refused as well.
  EXPECT_EQ(panel_->OnDragOver(DragInfo()), 0);
  EXPECT_TRUE(panel_->compose()->grid()->cells().empty());

  const DragInfo taken = DragInfo::OfItem(web, nullptr);
  EXPECT_EQ(panel_->OnDragEnter(taken), 3);
  EXPECT_TRUE(panel_->compose()->drop_highlight());
  panel_->OnDragLeave(taken);
  EXPECT_FALSE(panel_->compose()->drop_highlight());
  // After the leave, a drag over is accepted by itself, with no new enter. A drop that is taken
  // returns 1, not the 3 of enter and over.
  EXPECT_EQ(panel_->OnDragOver(taken), 3);
  EXPECT_EQ(panel_->OnDrop(taken), 1);
  EXPECT_FALSE(panel_->compose()->drop_highlight());
  EXPECT_EQ(panel_->compose()->grid()->GetItems(), std::vector<ContentItemPtr>{web});
}

TEST_F(SendPanelTest, TabGoesUpFromTheRecipientsToTheMessage) {
  panel_->recipients()->entry()->SetFocused(true);
  ASSERT_EQ(Focus(), panel_->recipients()->entry());
  EXPECT_TRUE(panel_->GetFocusBehavior()->FocusNext());
  EXPECT_EQ(Focus(), panel_->message_text());
  // Going back from the message must land on the entry again, so the two are neighbours in both
  // directions.
  EXPECT_TRUE(panel_->GetFocusBehavior()->FocusPrevious());
  EXPECT_EQ(Focus(), panel_->recipients()->entry());
}

TEST_F(SendPanelTest, ClickBringsThePanelToTheFront) {
  SendPanel* second = container_->OpenSendPanel({120, 70});
  ASSERT_NE(second, nullptr);
  EndFades();
  EXPECT_EQ(container_->GetChildren().back(), second);
  const TSRect frame = panel_->GetFrame();
  // The click lands at (105, 55), inside the first panel's corner but outside the second, which
  // starts at (120, 70). The last child is the front one.
  window_.DispatchMouseButton(0, true, 1, Camera(frame.origin.x + 5, frame.origin.y + 5), 0);
  window_.DispatchMouseButton(0, false, 1, Camera(frame.origin.x + 5, frame.origin.y + 5), 0);
  EXPECT_EQ(container_->GetChildren().back(), panel_);
}

}  // namespace
}  // namespace tesselo
