// A real wall controller in an offscreen window, in full screen, with the
// channels layout manager, a sidebar controller that knows four entries
// ("Discover", "Shopping", "Places", "Local") and records what the manager
// hands it, a search provider registry of the test's own, and a loopback
// server of channel layouts (127.0.0.1 is one of the build's test hosts).
#ifndef VISTRAMA_TESTS_CHANNELS_LAYOUT_MANAGER_FIXTURE_H_
#define VISTRAMA_TESTS_CHANNELS_LAYOUT_MANAGER_FIXTURE_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/channels/layout.h"
#include "core/channels/layout_manager_channels.h"
#include "core/channels/layout_parser.h"
#include "core/channels/search_provider_lookup_channels.h"
#include "core/channels/search_providers.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/http_request.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/render/recording_stats_log.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/lower_nav_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/search_layer.h"
#include "core/ui/screen/search_menu.h"
#include "core/ui/screen/sidebar_menu.h"
#include "core/ui/screen/sidebar_menu_header.h"
#include "core/ui/screen/sidebar_menu_section.h"
#include "core/ui/screen/upper_nav_layer.h"
#include "core/ui/screen/wall_layer.h"
#include "core/ui/status_panel.h"
#include "platform/linux/http_request_curl.h"
#include "render/test_fonts.h"
#include "screen/screen_test_support.h"
#include "support/loopback_http_server.h"
#include "support/service_config.h"
#include "ui/account_panels_fixture.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace testing_support {

// Knows the configured entries (any case) and records the local places the
// manager hands it.
class EntrySidebar : public SidebarMenuController {
 public:
  // Keeps the three pointers without copying what they point at, so a name a test later adds to
  // the host's list is found by the next lookup.
  EntrySidebar(UIController* controller, const std::vector<std::string>* entries,
               std::vector<std::string>* calls)
      : controller_(controller), entries_(entries), calls_(calls) {}
  // Empties the menu first, so a second call does not double the sections. Headers are added in
  // list order, the same order FindEntryIndex counts in.
  void Refresh() override {
    SidebarMenu* menu = controller_->GetSidebarMenu();
    menu->RemoveAllSections();
    for (const std::string& name : *entries_) {
      ClientConfig_SidebarConfig entry;
      entry.set_name(name);
      entry.set_layout_type(name);
      auto* header = new SidebarMenuHeader;
      header->Configure(entry);
      menu->AddSection(header);
    }
  }
  // Gives the position of the first match, or the list's size when there is none: with the four
  // default entries "shopping" gives 1 and "Music" gives 4. HasEntry relies on that end value.
  size_t FindEntryIndex(const string16& key) override {
    for (size_t i = 0; i < entries_->size(); ++i) {
      if (EqualsIgnoreCase(Utf8ToUtf16((*entries_)[i]), key)) return i;
    }
    return entries_->size();
  }
  bool HasEntry(const string16& key) override { return FindEntryIndex(key) < entries_->size(); }
  // Builds nothing and leaves the wall alone; the call becomes one line of text, its fields split
  // by spaces. OpenLocalFeed does the same but puts the path first.
  void BuildLocalLayout(const string16& name, const string16& uri) override {
    calls_->push_back("BuildLocalLayout " + Narrow(name) + " " + Narrow(uri));
  }
  void OpenLocalFeed(const string16& path, const string16& name, const string16& uri) override {
    calls_->push_back("OpenLocalFeed " + Narrow(path) + " " + Narrow(name) + " " + Narrow(uri));
  }

 private:
  UIController* controller_;
  const std::vector<std::string>* entries_;
  std::vector<std::string>* calls_;
};

// The recording host with the channels manager and the sidebar above.
class ChannelsHost : public RecordingHost {
 public:
  explicit ChannelsHost(SearchProviders* registry) : registry_(registry) {}
  LayoutManager* CreateLayoutManager(UIController* controller) override {
    return LayoutManagerChannels::Create(controller, registry_);
  }
  SidebarMenuController* CreateSidebarMenuController(UIController* controller) override {
    // The sidebar gets the addresses of this host's own vectors, so the host has to outlive the
    // sidebars it makes.
    return new EntrySidebar(controller, &entries, &localCalls);
  }

  // A test may change this list at any point: lookups follow at once, while the menu shows the
  // change only after the next Refresh.
  std::vector<std::string> entries{"Discover", "Shopping", "Places", "Local"};
  std::vector<std::string> localCalls;

 private:
  SearchProviders* registry_;
};

// Serves what the test put at each path (404 elsewhere) and records every
// request.
class LayoutServer {
 public:
  using Request = LoopbackHttpServer::Request;
  using Response = LoopbackHttpServer::Response;

  LayoutServer() : http_([this](const Request& request) { return Serve(request); }) {}
  // Stops the server in the destructor's body, while the mutex, the responses and the callback
  // that Serve uses still exist.
  ~LayoutServer() { http_.Stop(); }

  bool Start() { return http_.Start(); }
  string16 Url(const std::string& path) const { return Utf8ToUtf16(http_.Url(path)); }
  string16 LocalhostUrl(const std::string& path) const {
    return Utf8ToUtf16(http_.LocalhostUrl(path));
  }
  void Put(const std::string& path, Response response) {
    // Serve reads the map on the server's thread, hence the lock; with it a test can replace an
    // answer while the server is running. A second Put for the same path overwrites the first.
    std::lock_guard<std::mutex> lock(mutex_);
    responses_[path] = std::move(response);
  }
  void PutLayout(const std::string& path, const std::string& body) {
    Put(path, Response::Text(200, LayoutDocument(body)));
  }
  // Requests for `path` (query included) so far.
  int Hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int hits = 0;
    // Compares the whole target, so "/shop?x=1" is not counted under "/shop", although Serve
    // answers it from that path's response.
    for (const Request& request : requests_) hits += request.target == path ? 1 : 0;
    return hits;
  }
  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made under the lock, so a caller can walk through it while further requests are
    // being recorded.
    return requests_;
  }
  // Run on the server's thread for each request, before the answer.
  std::function<void(const Request&)> onRequest;

  // `body` inside the root "layout" (version 1) of the custom-UI namespace,
  // bound to the prefix "c".
  static std::string LayoutDocument(const std::string& body) {
    // The body goes in verbatim: it has to be well-formed XML with its elements under the prefix,
    // such as "<c:wall rows='3'/>". An empty body gives a valid layout with no content.
    return "<?xml version='1.0'?><c:layout xmlns:c='" + Utf16ToUtf8(kCustomUiNamespaceUri) +
           "' version='1'>" + body + "</c:layout>";
  }

 private:
  Response Serve(const Request& request) {
    // Called before the mutex is taken, since that mutex is not recursive: a callback that uses
    // Hits or Put would otherwise block itself.
    if (onRequest) onRequest(request);
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the lookup, so requests answered with 404 count as well.
    requests_.push_back(request);
    // Answers are stored by path alone: "/shop-search?q=hat" looks up "/shop-search". Without a
    // question mark find gives npos, and substr then keeps the whole target.
    const std::string path = request.target.substr(0, request.target.find('?'));
    auto it = responses_.find(path);
    return it != responses_.end() ? it->second : Response::NotFound();
  }

  mutable std::mutex mutex_;
  std::map<std::string, Response> responses_;
  std::vector<Request> requests_;
  // Declared last, so the state its handler uses is constructed before it and destroyed after it.
  LoopbackHttpServer http_;
};

class LayoutManagerTest : public ControllerTest {
 protected:
  void SetUp() override {
    // A skip or a failed assertion leaves only this function, so a derived SetUp has to test
    // IsSkipped() and HasFatalFailure() before it goes on.
    if (!HasGl()) GTEST_SKIP() << "no EGL device";
    test_fonts::InstallWidgetFonts();
    ASSERT_TRUE(LoadEngineStrings());
    ASSERT_TRUE(server_.Start());
    SetTrustedHostsForTesting({}, {u"127.0.0.1"});
    // Needs the started server, whose address goes into the "Shopping" entry. The registry is
    // rebuilt after this, and the controller is made last, when both are ready.
    ASSERT_TRUE(testing_support::SetServiceSearchProviders(
        {ProviderEntry("Web", "http://o.test/s?q={searchTerms}",
                       ProviderEntryType::kTypeOpensearch),
         ProviderEntry("Shopping", Narrow(server_.Url("/shop-search?q={searchTerms}")),
                       ProviderEntryType::kTypeLayout)}));
    registry_.Rebuild();
    ControllerTest::SetUp();
    ASSERT_TRUE(controller_->Open(nullptr));
    controller_->SetFullScreen(true);
    pump_.Drain();
    manager_ = LayoutManagerChannels::Of(controller_->GetLayoutManager());
    ASSERT_NE(manager_, nullptr);
    main_ = controller_->GetMainLayer();
    // The cast is unchecked: it holds only as long as the installed host gives its controllers a
    // RecordingStatsLog.
    log_ = static_cast<RecordingStatsLog*>(controller_->GetStatsLog());
  }
  void TearDown() override {
    // GoogleTest runs this after a skipped or failed SetUp too, so the steps check how far it got:
    // without a window nothing is closed, without a controller the base class has nothing to tear
    // down.
    if (controller_ != nullptr && controller_->GetWindow() != nullptr) controller_->Close();
    if (controller_ != nullptr) ControllerTest::TearDown();
    controller_ = nullptr;
    testing_support::ResetServiceConfig();
    // The settings are a process-wide singleton and would leak into the next test. These are the
    // keys ConfigureServices sets; a key added there belongs here too.
    for (const char16* key :
         {u"kServiceDiscoverChannelSet", u"kServiceShoppingLayout", u"kServiceFavoritesLayout"}) {
      ConfigSettings::Instance()->Remove(u"Fargrove", key);
    }
    // Nothing in this fixture sets this one; it is removed for tests that do.
    ConfigSettings::Instance()->Remove(u"Layout", u"Latency");
    ResetTrustedHostsForTesting();
  }

  using ProviderEntryType = ClientConfig_SearchProviderConfig;
  static ClientConfig_SearchProviderConfig ProviderEntry(
      const std::string& name, const std::string& url, ProviderEntryType::SearchProviderType type) {
    ClientConfig_SearchProviderConfig entry;
    entry.set_name(name);
    entry.set_url(url);
    entry.set_icon_url("uiparts:none");
    entry.set_type(type);
    return entry;
  }

  // The layout services' addresses are the server's "/discover", "/shop"
  // and "/places".
  void ConfigureServices() {
    // Call it after SetUp, when the server has its address. It only sets addresses: until a test
    // puts a document at a path, the server answers 404 there.
    ConfigSettings* settings = ConfigSettings::Instance();
    settings->Set(u"Fargrove", u"kServiceDiscoverChannelSet", server_.Url("/discover"));
    settings->Set(u"Fargrove", u"kServiceShoppingLayout", server_.Url("/shop"));
    settings->Set(u"Fargrove", u"kServiceFavoritesLayout", server_.Url("/places"));
  }

  // Opens (name, uri) and waits until no request is pending.
  bool Open(const char16* name, const string16& uri) {
    manager_->OpenLayout({name, uri});
    return Settle();
  }
  bool Settle() {
    // True says only that no request is pending, not that a layout loaded, so tests check the
    // parameters or the wall afterwards.
    return pump_.RunUntil([this] { return !manager_->HasPendingRequest(); });
  }

  WallLayer* wall() { return main_->content().GetWallLayer(); }
  LowerNavLayer* lower() { return main_->hud().GetLowerNav(); }
  Button* layout_button() { return main_->hud().GetLayoutButton(); }
  StatusPanel* status() { return controller_->GetStatusPanel(); }
  SearchMenu* search_menu() { return controller_->GetSearchLayer()->GetSearchMenu(); }
  size_t FilterItemCount() {
    return main_->hud().GetUpperNav()->GetFilterMenu()->list()->item_count();
  }
  // The process-wide log's service events, in order.
  std::vector<std::string> ServiceEvents() const {
    std::vector<std::string> events;
    for (const std::string& call : shared_.calls) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test: longer names that begin with "RecordService" are included.
      if (call.rfind("RecordService", 0) == 0) events.push_back(call);
    }
    return events;
  }
  std::vector<std::string> FeatureUses() const {
    std::vector<std::string> uses;
    for (const std::string& call : shared_.calls) {
      if (call.rfind("RecordFeatureUse", 0) == 0) uses.push_back(call);
    }
    return uses;
  }
  std::vector<std::string> MenuSelections() const {
    std::vector<std::string> out;
    // Reads the controller's own log, not the process-wide one used above, so clearing log_ also
    // resets this list. The selection's text is in the entry's host field.
    for (const auto& entry : log_->entries()) {
      if (entry.op == "LogMenuSelection") out.push_back(Narrow(entry.host));
    }
    return out;
  }

  FakeAtlas atlas_;
  HttpRequestCurlFactory http_;
  // Each install object follows the object it installs. Members are destroyed in reverse order, so
  // an installation ends before its target goes.
  HttpRequestFactory::ScopedInstall installHttp_{&http_};
  SearchProviders registry_;
  SearchProviderLookupChannels lookup_{&registry_};
  SearchProviderLookup::ScopedInstall installLookup_{&lookup_};
  ChannelsHost channels_{&registry_};
  UIControllerHost::ScopedInstall installChannels_{&channels_};
  LayoutServer server_;
  // This pointer and the two below are borrowed from the controller: null until SetUp reaches its
  // end, and not to be used once TearDown has closed the wall.
  LayoutManagerChannels* manager_ = nullptr;
  MainLayer* main_ = nullptr;
  RecordingStatsLog* log_ = nullptr;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_CHANNELS_LAYOUT_MANAGER_FIXTURE_H_
