// What the search box tests share: the box's atlas parts on blank bitmaps,
// the widget fonts and the engine's strings, a loopback server answering
// searches with an empty feed, and the process's search providers made from
// entries the test sets, all installed before the controller builds its
// upper bar.
#ifndef VISTRAMA_TESTS_SCREEN_SEARCH_BOX_TEST_H_
#define VISTRAMA_TESTS_SCREEN_SEARCH_BOX_TEST_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/channels/search_provider_lookup_channels.h"
#include "core/channels/search_providers.h"
#include "core/foundation/http_request.h"
#include "core/foundation/utf.h"
#include "core/render/recording_stats_log.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/search_layer.h"
#include "core/ui/screen/upper_nav_layer.h"
#include "platform/linux/http_request_curl.h"
#include "render/test_fonts.h"
#include "screen/nav_bar_test_support.h"
#include "screen/recording_screen_fixture.h"
#include "support/loopback_http_server.h"
#include "support/service_config.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace testing_support {

using ProviderEntry = ClientConfig_SearchProviderConfig;

// An OpenSearch entry whose icon is the atlas part `icon`.
inline ProviderEntry SearchEntry(const std::string& name, const std::string& url,
                                 const std::string& icon) {
  ProviderEntry entry;
  entry.set_name(name);
  entry.set_url(url);
  entry.set_icon_url("uiparts:" + icon);
  entry.set_type(ProviderEntry::kTypeOpensearch);
  return entry;
}

// Parts, fonts, strings and providers come first; then the recording
// screen fixture opens the controller.
class SearchBoxBase {
 protected:
  SearchBoxBase() {
    test_fonts::InstallWidgetFonts();
    LoadEngineStrings();
    atlas_.Add("search.lcap", {24, 26});
    atlas_.Add("search.lcap.dn", {24, 26});
    atlas_.Add("search.rcap", {12, 26});
    atlas_.Add("search.bg", {8, 26});
    atlas_.Add("search.x", {16, 26});
    atlas_.Add("search.x.dn", {16, 26});
    atlas_.Add("un.search.sel", {16, 20});
    atlas_.Add("sidebar.bg", {48, 48});
    atlas_.Add("un.filter.bg", {32, 20});
    atlas_.Add("un.filter.bg.dn", {32, 20});
    atlas_.Add("icon.wide", {32, 16});
    atlas_.Add("icon.square", {16, 16});
    server_ = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request&) {
      return LoopbackHttpServer::Response::Text(
          200,
          "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>R</title>"
          "</channel></rss>");
    });
    started_ = server_->Start();
    SetProviders({"Alpha", "Beta", "Gamma"});
  }
  ~SearchBoxBase() {
    server_->Stop();
    testing_support::ResetServiceConfig();
  }

  // Providers of those names, in order, searching the loopback server; the
  // first has the wide icon, the others the square one.
  void SetProviders(const std::vector<std::string>& names) {
    std::vector<ProviderEntry> entries;
    for (const std::string& name : names) {
      entries.push_back(SearchEntry(name, server_->Url("/search?q={searchTerms}"),
                                    entries.empty() ? "icon.wide" : "icon.square"));
    }
    testing_support::SetServiceSearchProviders(entries);
    registry_.Rebuild();
  }

  FakeAtlas atlas_;
  std::unique_ptr<LoopbackHttpServer> server_;
  bool started_ = false;
  HttpRequestCurlFactory http_;
  HttpRequestFactory::ScopedInstall installHttp_{&http_};
  SearchProviders registry_;
  SearchProviderLookupChannels lookup_{&registry_};
  SearchProviderLookup::ScopedInstall installLookup_{&lookup_};
};

class SearchBoxTest : protected SearchBoxBase, public RecordingScreenTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    RecordingScreenTest::SetUp();
    search_ = controller_->GetSearchLayer();
    menu_ = search_->GetSearchMenu();
    list_ = menu_->list();
    Step(0.0);
    log_->Clear();
  }

  // The centre of the search box's text field, in window pixels.
  TSPoint FieldCentre() {
    const TSRect r = search_->text()->GetWindowRect();
    return TSPoint{r.origin.x + r.size.w / 2, r.origin.y + r.size.h / 2};
  }
  // The centre of row `index` of the open provider list, in window pixels.
  TSPoint RowCentre(size_t index) {
    const TSRect r = list_->item(index)->GetWindowRect();
    return TSPoint{r.origin.x + r.size.w / 2, r.origin.y + r.size.h / 2};
  }
  void Click(const TSPoint& p) {
    window_->DispatchMouseButton(0, true, 1, Camera(p.x, p.y), 0);
    Step(0.0);
    window_->DispatchMouseButton(0, false, 1, Camera(p.x, p.y), 0);
    Step(0.0);
  }
  void Key(uint16_t key) {
    window_->DispatchKey(key, true, false, 0);
    window_->DispatchKey(key, false, false, 0);
  }
  void Type(const string16& text) {
    for (char16 c : text) window_->DispatchTextInput(c);
  }
  // The menu-selection entries of the usage log, as "location|menu|item".
  std::vector<std::string> MenuSelections() const {
    std::vector<std::string> out;
    for (const auto& e : log_->entries()) {
      if (e.op == "LogMenuSelection") out.push_back(Utf16ToUtf8(e.host));
    }
    return out;
  }
  std::vector<int> BackgroundEvents() const {
    std::vector<int> out;
    for (const auto& e : log_->entries()) {
      if (e.op == "LogBackgroundEvent") out.push_back(e.value);
    }
    return out;
  }
  bool ListOpen() const { return list_->IsShown(); }

  SearchLayer* search_ = nullptr;
  SearchMenu* menu_ = nullptr;
  DropDownLayer* list_ = nullptr;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SCREEN_SEARCH_BOX_TEST_H_
