// The install and upgrade notice with its welcome page, and the disable and
// uninstall notices, against the loopback service server on the test clock:
// starts in one data folder as start-up runs them, what each notice carries,
// the stored stamps, version and partner id, and the welcome addresses that
// are opened or refused.
#include "core/service/usage/install_notice_updaters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/build_info.h"
#include "core/foundation/clock.h"
#include "core/foundation/file.h"
#include "core/foundation/http_request.h"
#include "core/foundation/storage.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/service/client_info_filler.h"
#include "core/service/usage/user_activity_shared_stats_log.h"
#include "core/service/version_check.h"
#include "core/ui/screen/ui_controller_host.h"
#include "platform/linux/http_request_curl.h"
#include "service/usage/usage_test_support.h"
#include "support/service_server.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::ServiceServer;
using testing_support::U8;
using testing_support::UsageReadFile;
using NoticeReply = ServiceServer::Reply;
using InstallEvent = UserActivityLog_VistramaInstallEvent;

// Records the pages the updaters open in the browser.
class NoticeRecordingHost : public UIControllerHost {
 public:
  // The address is kept as UTF-8 so that tests can compare it with plain literals.
  struct Opened {
    std::string url;
    bool inNewTab;
  };
  // Nothing is launched. The calls are only appended, so the order of `opened` is the order in
  // which pages were asked for.
  void OpenUrl(const string16& url, bool in_new_tab, bool, int) override {
    opened.push_back({U8(url), in_new_tab});
  }
  std::vector<Opened> opened;
};

// A null `partner_id` leaves the install response out, while a pointer to an empty string sends a
// response whose partner is empty. The partner test needs both cases. The fallback bytes are built
// with an explicit length, because a plain C string would end at the zero byte.
std::string NoticeReplyBytes(const std::string* partner_id) {
  UserActivityLogResponse reply;
  if (partner_id != nullptr) reply.mutable_install_response()->set_partner_id(*partner_id);
  std::string bytes;
  reply.SerializeToString(&bytes);
  // A reply with nothing set would be empty, which a required body refuses.
  if (bytes.empty()) bytes = std::string("\x18\x00", 2);
  return bytes;
}

// Each test plays one or more starts against the same store and clock, which belong to the base
// fixture. Only the updaters are replaced between starts, so whatever a later start knows about an
// earlier one comes through the store or the data folder.
class InstallNoticeTest : public testing_support::UsageTest {
 protected:
  // The placeholder is filled from the install mode: "i" for a new install, "u" for an upgrade and
  // nothing for mode 0.
  static constexpr char kWelcomeTemplate[] = "https://welcome.test/hello?type={vsInstallType}";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(UsageTest::SetUp());
    ASSERT_TRUE(server_.Start());
    server_.PointEngineAtIt();
    ASSERT_NO_FATAL_FAILURE(UseWelcomeTemplate(kWelcomeTemplate));
  }
  // The updaters go first, while the server and the log they work with still exist. The pump is
  // drained after the server stops and before the usage log is uninstalled, so late callbacks
  // still find a log.
  void TearDown() override {
    welcome_.reset();
    uninstall_.reset();
    installFiller_.reset();
    server_.Stop();
    pump_.Drain();
    installLog_.reset();
    ResetTrustedHostsForTesting();
  }

  // A configuration whose welcome page is `url_template`, and the usage log
  // over it.
  void UseWelcomeTemplate(const std::string& url_template) {
    // Both installs were given a pointer to the current `log_`, so they must be dropped before
    // `log_` is replaced below.
    installFiller_.reset();
    installLog_.reset();
    ClientConfig extra;
    ClientConfig_ServiceUrlConfig* entry = extra.add_service_url_configs();
    entry->set_service_name(kServiceWelcomePage);
    entry->set_service_url_prefix_template(url_template);
    // The configuration has to exist before the log, because the log takes Sources() when it is
    // constructed.
    ASSERT_NO_FATAL_FAILURE(MakeConfig(kLogEverything, extra));
    log_ = std::make_unique<UserActivitySharedStatsLog>(Sources());
    installLog_ = std::make_unique<SharedStatsLog::ScopedInstall>(log_.get());
    // One object plays both parts: the shared stats log that counts responses, and the filler that
    // puts client info into the notices.
    installFiller_ = std::make_unique<ClientInfoFiller::ScopedInstall>(log_.get());
  }

  // One start of the engine as start-up runs the install steps: the version
  // check, and on an install or an upgrade the notice and the uninstall
  // files. The previous start's updaters are gone, as with a new process.
  int32_t Start() {
    welcome_.reset();
    uninstall_.reset();
    VersionCheck check;
    check.Check(store_.get());
    // An early return leaves `welcome_` and `uninstall_` null, so a test must not use them after a
    // same-version start.
    if (check.kind == VersionCheck::kSameVersion) return check.kind;
    welcome_ = std::make_unique<FargroveWelcomeUpdater>(Sources());
    // The mode must be set before Update, since it decides both the install mode in the notice and
    // the letter in the welcome address.
    welcome_->set_install_mode(check.kind);
    // This only starts the request. The stored version and partner id follow from the reply, so
    // tests call WaitUntilIdle before they read them.
    welcome_->Update();
    uninstall_ = std::make_unique<FargroveUninstallUpdater>(Sources());
    uninstall_->PrepareLogFiles();
    return check.kind;
  }
  // Takes the base type so that it serves the fixture's updaters as well as those a test creates
  // on its stack.
  bool WaitUntilIdle(BaseUpdater* updater) {
    return pump_.RunUntil([&] { return !updater->HasPendingRequests(); });
  }
  // The "<absent>" marker keeps a missing key apart from one stored with empty text.
  std::string Pref(const std::string& group, const std::string& key) {
    string16 value;
    if (!store_->Get(u"Prefs", Utf8ToUtf16(group), Utf8ToUtf16(key), &value)) return "<absent>";
    return U8(value);
  }
  // `index` counts the requests to /log from the start of the test, beginning at 0. An index past
  // the end records a failure and returns an empty message, so the vector is never read out of
  // range and the test can go on.
  UserActivityLog Notice(size_t index) {
    const std::vector<ServiceServer::Request> requests = server_.requests("/log");
    UserActivityLog notice;
    if (index >= requests.size()) {
      ADD_FAILURE() << "no notice " << index;
      return notice;
    }
    EXPECT_TRUE(notice.ParseFromString(requests[index].body));
    return notice;
  }
  // The result points into the message held by `log_`, so it is valid only until
  // UseWelcomeTemplate or TearDown replaces or ends that log. Null means no event was recorded for
  // the service.
  const UserActivityLog_ServiceMonitoringEvent* Monitoring(VistramaService service) const {
    for (const auto& event : log_->log().service_monitoring_events()) {
      if (event.service_name() == service) return &event;
    }
    return nullptr;
  }
  std::vector<std::string> OpenedUrls() const {
    std::vector<std::string> urls;
    for (const auto& opened : host_.opened) urls.push_back(opened.url);
    return urls;
  }

  // Members are destroyed in reverse order, so each scoped install declared below goes before the
  // object it points to. Keep every object above its install.
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  NoticeRecordingHost host_;
  UIControllerHost::ScopedInstall installHost_{&host_};
  ServiceServer server_;
  std::unique_ptr<UserActivitySharedStatsLog> log_;
  std::unique_ptr<SharedStatsLog::ScopedInstall> installLog_;
  std::unique_ptr<ClientInfoFiller::ScopedInstall> installFiller_;
  std::unique_ptr<FargroveWelcomeUpdater> welcome_;
  std::unique_ptr<FargroveUninstallUpdater> uninstall_;
};

// Three starts share one store. The first finds no version and installs, the second finds the
// version saved by the successful notice and does nothing, and the third finds an older version
// and upgrades.
TEST_F(InstallNoticeTest, AFreshInstallThenTheSameVersionThenAnUpgrade) {
  const std::string partner = "assigned0001";
  // The reply must be scripted before Start, because the Update inside it already starts the
  // request.
  server_.Script("/log", NoticeReply::Bytes(NoticeReplyBytes(&partner)));
  ASSERT_EQ(Start(), VersionCheck::kNewInstall);
  // Reading the time after Start still gives the exact stamp, since the test clock moves only when
  // the test advances it.
  const std::string installed_at = std::to_string(GetUnixTimeMs());
  // The flag is false while the notice is unanswered and turns true on success, as checked further
  // down. A start that follows a failed notice therefore does not show the page again.
  EXPECT_EQ(Pref("Misc", "ShowWelcomeOnUpdate"), "false");
  EXPECT_EQ(Stat("StatsV2", "IsFirstLaunchSinceUpgrade"), "1");
  EXPECT_EQ(Stat("StatsV2", "LastUpdateTimestamp"), installed_at);
  EXPECT_EQ(Stat("StatsV2", "InstallTimestamp"), installed_at);
  EXPECT_TRUE(welcome_->welcome_scheduled());

  // The welcome page one second later, not before.
  timers_.Advance(0.99);
  EXPECT_TRUE(host_.opened.empty());
  // 0.99 + 0.01 reaches the one-second delay exactly.
  timers_.Advance(0.01);
  ASSERT_EQ(host_.opened.size(), 1u);
  EXPECT_EQ(host_.opened[0].url, "https://welcome.test/hello?type=i");
  EXPECT_TRUE(host_.opened[0].inNewTab);
  EXPECT_FALSE(welcome_->welcome_scheduled());

  ASSERT_TRUE(WaitUntilIdle(welcome_.get()));
  ASSERT_EQ(server_.requests("/log").size(), 1u);
  const ServiceServer::Request request = server_.requests("/log")[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.Header("Content-type"), "binary/octet-stream");
  EXPECT_EQ(request.Header("Connection"), "close");
  // The notice goes out uncompressed, which is why Notice can parse the request body directly.
  EXPECT_FALSE(request.Header("Content-Encoding").has_value());
  const std::vector<std::string> names = request.HeaderNames();
  // Searching the list of names pins the exact spelling, with a small "t" in "type".
  EXPECT_NE(std::find(names.begin(), names.end(), "Content-type"), names.end());
  const UserActivityLog notice = Notice(0);
  EXPECT_EQ(notice.install_event().install_mode(), InstallEvent::kFreshInstall);
  EXPECT_EQ(notice.client_info().config_cookie(), "usage-test");
  // The success: version, the page due at the next upgrade, the partner.
  EXPECT_EQ(store_->GetVersion(), GetClientVersion());
  EXPECT_EQ(Pref("Misc", "ShowWelcomeOnUpdate"), "true");
  EXPECT_EQ(Pref("DownloadPartner", "dlpId"), partner);
  const UserActivityLog_ServiceMonitoringEvent* monitoring = Monitoring(kServiceFargroveLog);
  ASSERT_NE(monitoring, nullptr);
  EXPECT_EQ(monitoring->num_success_responses(), 1);

  // The same version: nothing is sent, nothing opened.
  EXPECT_EQ(Start(), VersionCheck::kSameVersion);
  // Five seconds is well past the one-second delay, so a page scheduled by mistake would have
  // opened by now.
  timers_.Advance(5.0);
  pump_.Drain();
  EXPECT_EQ(server_.requests("/log").size(), 1u);
  EXPECT_EQ(host_.opened.size(), 1u);

  // An upgrade a day later: mode 2, a new update stamp, the first install's
  // stamp kept, the page with "u". A reply without a partner keeps the
  // assigned one.
  store_->SetVersion(u"0.9.0");
  // Only the wall clock moves, by one day, so the new update stamp must differ from the install
  // stamp.
  timers_.wall_clock()->Advance(86400.0);
  server_.Script("/log", NoticeReply::Bytes(NoticeReplyBytes(nullptr)));
  ASSERT_EQ(Start(), VersionCheck::kUpdate);
  EXPECT_EQ(Stat("StatsV2", "LastUpdateTimestamp"), std::to_string(GetUnixTimeMs()));
  EXPECT_EQ(Stat("StatsV2", "InstallTimestamp"), installed_at);
  timers_.Advance(1.0);
  // Comparing the whole list also shows that no other page was opened between the two.
  EXPECT_EQ(OpenedUrls(), (std::vector<std::string>{"https://welcome.test/hello?type=i",
                                                    "https://welcome.test/hello?type=u"}));
  ASSERT_TRUE(WaitUntilIdle(welcome_.get()));
  ASSERT_EQ(server_.requests("/log").size(), 2u);
  EXPECT_EQ(Notice(1).install_event().install_mode(), InstallEvent::kUpdateInstall);
  EXPECT_EQ(store_->GetVersion(), GetClientVersion());
  EXPECT_EQ(Pref("DownloadPartner", "dlpId"), partner);
}

// Version and welcome flag are stored separately. The failure leaves the version empty, so the
// next start is a new install and sends the notice again, while the flag stays false and holds the
// page back.
TEST_F(InstallNoticeTest, AFailedNoticeIsSentAgainAtTheNextStartWithoutTheWelcomePage) {
  server_.Script("/log", NoticeReply::Status(500));
  ASSERT_EQ(Start(), VersionCheck::kNewInstall);
  ASSERT_TRUE(WaitUntilIdle(welcome_.get()));
  timers_.Advance(1.0);
  // The page opens although the notice was answered with 500, so it does not depend on the notice
  // succeeding.
  EXPECT_EQ(OpenedUrls(), (std::vector<std::string>{"https://welcome.test/hello?type=i"}));
  // The built-in partner, no version: the next start is an install again.
  EXPECT_EQ(Pref("DownloadPartner", "dlpId"), U8(GetBuiltInPartnerId()));
  EXPECT_TRUE(store_->GetVersion().empty());
  const UserActivityLog_ServiceMonitoringEvent* monitoring = Monitoring(kServiceFargroveLog);
  ASSERT_NE(monitoring, nullptr);
  // The test accepts either failure counter, but the failure must be counted exactly once.
  EXPECT_EQ(monitoring->num_error_responses() + monitoring->num_no_network_failures(), 1);

  const std::string stamp = Stat("StatsV2", "LastUpdateTimestamp");
  // One minute is enough to tell the stamps apart: a rewritten one would be 60000 ms later than
  // `stamp`.
  timers_.wall_clock()->Advance(60.0);
  server_.Script("/log", NoticeReply::Bytes(NoticeReplyBytes(nullptr)));
  ASSERT_EQ(Start(), VersionCheck::kNewInstall);
  EXPECT_FALSE(welcome_->welcome_scheduled());
  ASSERT_TRUE(WaitUntilIdle(welcome_.get()));
  timers_.Advance(5.0);
  // Still the single page from the first start, even after five more seconds.
  EXPECT_EQ(host_.opened.size(), 1u);
  ASSERT_EQ(server_.requests("/log").size(), 2u);
  EXPECT_EQ(Notice(1).install_event().install_mode(), InstallEvent::kFreshInstall);
  // Not due: the stamps are those of the first start.
  EXPECT_EQ(Stat("StatsV2", "LastUpdateTimestamp"), stamp);
  EXPECT_EQ(store_->GetVersion(), GetClientVersion());
  EXPECT_EQ(Pref("DownloadPartner", "dlpId"), U8(GetBuiltInPartnerId()));
}

// A non-empty partner in the reply replaces whatever is stored. Otherwise an id already stored
// stays, and only when there is none is the built-in id written. A failed request follows the same
// rule as a reply without a partner.
TEST_F(InstallNoticeTest, ThePartnerIdTheServiceAssignedStays) {
  // Long enough to show that the id is stored whole, without being cut.
  const std::string big(100000, 'p');
  // The explicit length of 6 keeps the zero byte and everything after it in the string.
  const std::string odd = std::string("a\0b\n\xff\xfe", 6);
  const std::string empty;
  const std::string assigned = "assigned0002";
  // An `expected` of "*" accepts any stored value, because the text that the invalid bytes turn
  // into is not fixed by this test.
  struct Case {
    const char* name;
    const char* storedBefore;  // null: none
    bool fails;
    const std::string* partner;  // null: no install response
    std::string expected;        // empty: the built-in id
  };
  const Case cases[] = {
      {"assigned", nullptr, false, &assigned, assigned},
      {"no install response", nullptr, false, nullptr, ""},
      {"empty partner", nullptr, false, &empty, ""},
      {"failed", nullptr, true, nullptr, ""},
      {"no install response keeps the assigned", "kept00000001", false, nullptr, "kept00000001"},
      {"empty partner keeps the assigned", "kept00000001", false, &empty, "kept00000001"},
      {"failure keeps the assigned", "kept00000001", true, nullptr, "kept00000001"},
      {"a new assignment replaces", "kept00000001", false, &assigned, assigned},
      {"long text", nullptr, false, &big, big},
      {"control and invalid bytes", nullptr, false, &odd, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, an id stored by an earlier case would be kept and would hide whether the
    // built-in id is written.
    store_->Delete(u"Prefs", u"DownloadPartner", u"dlpId");
    if (c.storedBefore != nullptr) {
      store_->Set(u"Prefs", u"DownloadPartner", u"dlpId", Utf8ToUtf16(c.storedBefore));
    }
    server_.Script("/log", c.fails ? NoticeReply::Status(503)
                                   : NoticeReply::Bytes(NoticeReplyBytes(c.partner)));
    FargroveWelcomeUpdater welcome(Sources());
    // The mode is set directly, without a version check, so the version saved by an earlier
    // successful case has no effect on this one.
    welcome.set_install_mode(VersionCheck::kNewInstall);
    welcome.Update();
    ASSERT_TRUE(WaitUntilIdle(&welcome));
    const std::string stored = Pref("DownloadPartner", "dlpId");
    if (c.expected == "*") {
      EXPECT_NE(stored, "<absent>");
    } else {
      EXPECT_EQ(stored, c.expected.empty() ? U8(GetBuiltInPartnerId()) : c.expected);
    }
  }
}

// The page opens for an https address and for the loopback server the engine was pointed at. Plain
// http to another host, other schemes and an empty template open nothing, yet the notice itself
// still runs to its end in each case.
TEST_F(InstallNoticeTest, OnlyServiceAddressesOpenAsTheWelcomePage) {
  struct Case {
    std::string urlTemplate;
    int32_t mode;
    std::string opened;  // empty: nothing
  };
  // Mode 0 replaces the placeholder with nothing, so "/{vsInstallType}/x" becomes "//x" and the
  // page still opens.
  const Case cases[] = {
      {kWelcomeTemplate, VersionCheck::kUpdate, "https://welcome.test/hello?type=u"},
      {server_.Url("/welcome?t={vsInstallType}"), VersionCheck::kNewInstall,
       server_.Url("/welcome?t=i")},
      {"https://welcome.test/{vsInstallType}/x", 0, "https://welcome.test//x"},
      {"http://welcome.test/hello?type={vsInstallType}", VersionCheck::kNewInstall, ""},
      {"javascript:alert(1)//{vsInstallType}", VersionCheck::kNewInstall, ""},
      {"file:///etc/passwd?{vsInstallType}", VersionCheck::kNewInstall, ""},
      {"", VersionCheck::kNewInstall, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urlTemplate);
    // The template is part of the configuration, so each case needs a new configuration and a new
    // log over it.
    ASSERT_NO_FATAL_FAILURE(UseWelcomeTemplate(c.urlTemplate));
    // An absent flag counts as due. The value left by the previous case could otherwise keep the
    // page from being scheduled.
    store_->Delete(u"Prefs", u"Misc", u"ShowWelcomeOnUpdate");
    host_.opened.clear();
    FargroveWelcomeUpdater welcome(Sources());
    welcome.set_install_mode(c.mode);
    welcome.Update();
    timers_.Advance(1.0);
    EXPECT_EQ(OpenedUrls(),
              c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
    // The request must finish before `welcome` leaves scope, so that no case runs into the next.
    ASSERT_TRUE(WaitUntilIdle(&welcome));
  }
}

// PrepareLogFiles writes both notices ahead of time, and Update later sends the stored bytes for
// the mode. The test first checks the files, then which modes send them.
TEST_F(InstallNoticeTest, DisableAndUninstallFilesAreTheNoticesSentForModesThreeAndFour) {
  FargroveUninstallUpdater uninstall(Sources());
  uninstall.PrepareLogFiles();
  struct File {
    const char* name;
    InstallEvent::InstallMode mode;
  };
  const File files[] = {{"disable.pb", InstallEvent::kDisable},
                        {"uninstall.pb", InstallEvent::kUninstall}};
  for (const File& file : files) {
    SCOPED_TRACE(file.name);
    UserActivityLog expected;
    // The expected bytes come from the same filler the updater uses. The comparison is byte for
    // byte, so the client info must not change between PrepareLogFiles and this call.
    log_->FillClientInfo(expected.mutable_client_info());
    expected.mutable_install_event()->set_install_mode(file.mode);
    const std::string bytes = UsageReadFile(DataFolder() + "/" + file.name);
    EXPECT_EQ(bytes, expected.SerializeAsString());
    UserActivityLog decoded;
    ASSERT_TRUE(decoded.ParseFromString(bytes));
    EXPECT_EQ(decoded.install_event().install_mode(), file.mode);
    EXPECT_FALSE(decoded.install_event().has_referrer_uri());
    EXPECT_EQ(decoded.client_info().config_cookie(), "usage-test");
  }

  struct Case {
    int32_t mode;
    const char* sent;  // the file whose bytes go out; null: nothing
  };
  // Mode 3 comes twice to show that sending does not use up the file.
  const Case cases[] = {{0, nullptr},        {1, nullptr}, {2, nullptr},  {3, "disable.pb"},
                        {4, "uninstall.pb"}, {5, nullptr}, {-1, nullptr}, {3, "disable.pb"}};
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    uninstall.set_install_mode(c.mode);
    uninstall.Update();
    ASSERT_TRUE(WaitUntilIdle(&uninstall));
    const std::vector<ServiceServer::Request> requests = server_.requests("/log");
    if (c.sent == nullptr) {
      EXPECT_EQ(requests.size(), sent);
      continue;
    }
    // `sent` is raised here only, so a mode that sends nothing is checked against the unchanged
    // count.
    ASSERT_EQ(requests.size(), ++sent);
    EXPECT_EQ(requests.back().body, UsageReadFile(DataFolder() + "/" + c.sent));
    EXPECT_EQ(requests.back().Header("Content-type"), "binary/octet-stream");
    EXPECT_EQ(requests.back().Header("Connection"), "close");
  }
  // Kept for later actions; no monitoring of these notices.
  EXPECT_FALSE(UsageReadFile(DataFolder() + "/disable.pb").empty());
  EXPECT_FALSE(UsageReadFile(DataFolder() + "/uninstall.pb").empty());
  // The welcome updater does record an event for this same service, so null here sets the two
  // apart.
  EXPECT_EQ(Monitoring(kServiceFargroveLog), nullptr);
}

// PrepareLogFiles is left out on purpose: the mode is a valid one, but there is no file to send.
// Update must then leave no request pending.
TEST_F(InstallNoticeTest, AMissingUninstallFileSendsNothing) {
  FargroveUninstallUpdater uninstall(Sources());
  uninstall.set_install_mode(InstallEvent::kUninstall);
  uninstall.Update();
  pump_.Drain();
  EXPECT_FALSE(uninstall.HasPendingRequests());
  EXPECT_TRUE(server_.requests("/log").empty());
}

}  // namespace
}  // namespace tesselo
