/*
 * Drives a search provider registry through service configurations written by the test, then
 * checks which providers exist, which of them reach the menu and which one is the default. The
 * first fixture puts the entries into the configuration and rebuilds a registry from it, with no
 * network, so descriptions stay pending. The second derives from it and adds a loopback HTTP
 * server, a curl request factory and an image decoder, so that descriptions and icons really load.
 * Changes are counted through the registry's signal, and pending work moves on only while the main
 * loop runs, which the tests do explicitly. The set-up and tear-down order matters, because the
 * configuration, the atlas lookup and the process's own registry are shared between tests.
 */
#include "core/channels/search_providers.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/channels/open_search_loader.h"
#include "core/channels/search_provider.h"
#include "core/feeds/content_feed.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "core/render/ui_part.h"
#include "core/service/fargrove_config.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/main_loop_linux.h"
#include "support/loopback_http_server.h"
#include "support/patience.h"
#include "support/scoped_atlas_lookup.h"
#include "support/service_config.h"
#include "support/test_images.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace {

using Entry = ClientConfig_SearchProviderConfig;
using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;

using testing_support::kPatienceSeconds;
// Compared with before the cast in MakeEntry, so -1 itself is not stored as a type.
constexpr int kNoType = -1;

// One configuration entry; `type` kNoType leaves the field absent, `legacy`
// nullopt likewise.
Entry MakeEntry(const std::string& name, const std::string& url, const std::string& icon_url,
                int type, std::optional<bool> legacy = std::nullopt, bool is_default = false) {
  Entry entry;
  entry.set_name(name);
  entry.set_url(url);
  entry.set_icon_url(icon_url);
  // An unset type has to stay distinguishable from a set one: without it the legacy flag decides
  // the kind, and with it the flag is ignored.
  if (type != kNoType) entry.set_type(static_cast<Entry::SearchProviderType>(type));
  // This asks whether a value was given, not whether it is true. An explicit false must be
  // written, since it yields a script provider while an absent flag without a type yields none.
  if (legacy) entry.set_legacy(*legacy);
  if (is_default) entry.set_is_default_provider(true);
  return entry;
}

Entry Script(const std::string& name, bool is_default = false) {
  return MakeEntry(name, "http://s.test/" + name + ".js", "uiparts:icon", Entry::kTypeJavascript,
                   std::nullopt, is_default);
}
// Carries its search template and icon in the entry itself, so the registry makes it without a
// load, even in the tests that have no request factory.
Entry OpenSearch(const std::string& name, bool is_default = false) {
  return MakeEntry(name, "http://o.test/s?q={searchTerms}", "uiparts:icon", Entry::kTypeOpensearch,
                   std::nullopt, is_default);
}
// Waits for its description at `url`.
Entry Described(const std::string& url, bool is_default = false) {
  // Here the URL is the address of the description, not a search template. Each such entry adds
  // one to the registry's pending load count until its description is handled.
  return MakeEntry("", url, "", Entry::kTypeOpensearch, std::nullopt, is_default);
}

// Counts from the moment it is constructed. Build has already rebuilt by the time it returns, so a
// counter made afterwards leaves that first change out. The has_slots base disconnects on
// destruction, so a counter may go before its registry.
class ChangeCounter : public sigslot::has_slots<> {
 public:
  explicit ChangeCounter(SearchProviders* registry) {
    registry->providersChanged_.connect(this, &ChangeCounter::OnChanged);
  }
  void OnChanged() { ++count; }
  int count = 0;
};

// Icons from the atlas are a blank bitmap each; providers are made from the
// entries the test sets, in a registry of the test's own. The process's
// registry does not follow the configuration meanwhile (FollowConfiguration
// says otherwise), so that only the test's own loads reach its server.
class SearchProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BitmapManager::Create();
    // The lookup hands out this bitmap, so it is made before the lookup is installed. Its width of
    // 16 is what the icon size check in KindsAnswerLayoutNameAndResultFeed expects.
    AtlasBitmap() = Bitmap::CreateBlank({16, 16}, 0);
    atlasLookup_.emplace(&AtlasLookup);
    FargroveConfig::Instance()->configChanged_.disconnect(SearchProviders::Instance());
    processRegistryFollows_ = false;
  }
  void TearDown() override {
    // The test's registry goes first, while the configuration, the atlas and the loop it works
    // with are still in place.
    registry_.reset();
    // Reconnected before the configuration is reset, so that a change emitted by the reset would
    // reach the process's registry too.
    FollowConfiguration();
    testing_support::ResetServiceConfig();
    // The lookup is taken out before its bitmap is dropped; the other way round it could hand out
    // a part made from a null bitmap.
    atlasLookup_.reset();
    AtlasBitmap().reset();
    // The deletions the registry posted.
    loop_.RunOnce(0.0);
  }

  // A configuration with these entries made current: it emits the change.
  static void SetEntries(std::vector<Entry> entries) {
    // A fatal assertion leaves only this function. A caller such as Build goes on after a failure,
    // with the test already marked as failed.
    ASSERT_TRUE(testing_support::SetServiceSearchProviders(entries));
  }
  // Rebuild takes no entries and reads the current configuration, so the entries must be set
  // first. The assignment destroys the registry of an earlier Build, and with it every provider
  // pointer taken from that one.
  SearchProviders* Build(std::vector<Entry> entries) {
    SetEntries(std::move(entries));
    registry_ = std::make_unique<SearchProviders>();
    registry_->Rebuild();
    return registry_.get();
  }
  // Walks the menu, not providers(), which also holds providers that were kept out of it. For
  // "Web" and "WEB" this gives one name while providers() has two elements.
  static std::vector<string16> MenuNames(const SearchProviders& registry) {
    std::vector<string16> names;
    for (size_t i = 0; i < registry.GetProviderCount(); ++i) {
      names.push_back(registry.GetProvider(i)->name());
    }
    return names;
  }
  // Gives up after kPatienceSeconds, so a condition that is never met shows up as a failed check
  // and not as a hanging test.
  bool RunUntil(const std::function<bool()>& done) {
    return loop_.RunUntil(done, kPatienceSeconds);
  }
  // The process's registry follows the configuration again, as it always does
  // outside these tests.
  void FollowConfiguration() {
    // Reached twice in a test that follows the configuration itself, once from its body and once
    // from TearDown. A second connect would run Rebuild twice for one change.
    if (processRegistryFollows_) return;
    FargroveConfig::Instance()->configChanged_.connect(SearchProviders::Instance(),
                                                       &SearchProviders::Rebuild);
    processRegistryFollows_ = true;
  }

  // Declared before registry_ and therefore destroyed after it, because the registry posts its
  // deletions to the loop.
  MainLoopLinux loop_;
  // True means the process's registry is connected to the configuration signal. SetUp disconnects
  // it and clears the flag, and FollowConfiguration restores both.
  bool processRegistryFollows_ = true;
  std::optional<testing_support::ScopedAtlasLookup> atlasLookup_;
  std::unique_ptr<SearchProviders> registry_;

 private:
  // The lookup is a static function without access to the fixture, so the bitmap it returns lives
  // in a function-local static. That outlives each test, which is why TearDown empties it.
  static BitmapPtr& AtlasBitmap() {
    static BitmapPtr bitmap;
    return bitmap;
  }
  static bool AtlasLookup(const std::string& name, UIPart* part) {
    // Refusing other names lets a test ask for a part that does not exist: "uiparts:missing"
    // yields a part with a null bitmap.
    if (name != "icon") return false;
    *part = UIPart::FromBitmap(AtlasBitmap());
    return true;
  }
};

TEST_F(SearchProvidersTest, RebuildMakesProvidersByKindAndKeepsMenuAndDefaultRules) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    // Counts what was created, including providers that did not enter the menu because a name was
    // already taken there.
    size_t providers;
    std::vector<string16> menu;
    // The expected values are 15 for a layout provider, 14 for an OpenSearch one and 0 for a
    // script one.
    std::vector<uint32_t> kinds;  // Of the menu providers.
    // Example: of A, B, C and c, the last three are marked default. "c" clashes with "C" and stays
    // out of the menu, so C, at index 2, is the last marked one that entered.
    int defaultIndex;             // In the menu; -1 for none.
    size_t loads;
  };
  const Case cases[] = {
      {"legacy true without type: a layout provider",
       {MakeEntry("Lay", "http://l.test/{searchTerms}", "uiparts:icon", kNoType, true)},
       1,
       {u"Lay"},
       {15},
       0,
       0},
      {"legacy false without type: a script provider",
       {MakeEntry("Js", "http://s.test/a.js", "uiparts:icon", kNoType, false)},
       1,
       {u"Js"},
       {0},
       0,
       0},
      {"neither type nor legacy: nothing, an empty menu without default",
       {MakeEntry("None", "http://n.test/", "uiparts:icon", kNoType)},
       0,
       {},
       {},
       -1,
       0},
      {"type wins over legacy; layout type is a layout provider",
       {MakeEntry("A", "http://a.test/", "", Entry::kTypeLayout, false),
        MakeEntry("B", "http://b.test/", "", Entry::kTypeJavascript, true)},
       2,
       {u"A", u"B"},
       {15, 0},
       0,
       0},
      {"OpenSearch with an icon: made at once", {OpenSearch("Open")}, 1, {u"Open"}, {14}, 0, 0},
      {"OpenSearch without an icon: nameless, waiting for its description",
       {Described("http://d.test/desc.xml")},
       1,
       {u""},
       {14},
       0,
       1},
      {"names differing in case: one menu entry, two providers",
       {Script("Web"), OpenSearch("WEB")},
       2,
       {u"Web"},
       {0},
       0,
       0},
      {"no default marked: the first", {Script("A"), Script("B")}, 2, {u"A", u"B"}, {0, 0}, 0, 0},
      {"the last marked default that entered the menu",
       {Script("A"), Script("B", true), Script("C", true), Script("c", true)},
       4,
       {u"A", u"B", u"C"},
       {0, 0, 0},
       2,
       0},
      {"a marked default that did not enter the menu: the first",
       {Script("A"), Script("a", true)},
       2,
       {u"A"},
       {0},
       0,
       0},
      {"two waiting for descriptions: only the first enters the menu",
       {Described("http://d.test/1.xml"), Described("http://d.test/2.xml", true)},
       2,
       {u""},
       {14},
       0,
       2},
  };
  // No request factory: the loaders never report, so the providers stay as
  // the rebuild made them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SearchProviders* registry = Build(c.entries);
    // Connected after Build, so the count of 1 expected below belongs to the second Rebuild alone.
    ChangeCounter changes(registry);
    EXPECT_EQ(registry->providers().size(), c.providers);
    EXPECT_EQ(MenuNames(*registry), c.menu);
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ(registry->GetProvider(i)->GetSourceKind(), c.kinds[i]) << i;
    }
    // The index just past the last menu entry must give null; for an empty menu that is index 0.
    EXPECT_EQ(registry->GetProvider(c.menu.size()), nullptr);
    if (c.defaultIndex < 0) {
      EXPECT_EQ(registry->GetDefaultProvider(), nullptr);
    } else {
      EXPECT_EQ(registry->GetDefaultProvider(), registry->GetProvider(c.defaultIndex));
    }
    EXPECT_EQ(registry->pending_load_count(), c.loads);
    // Rebuilding from an unchanged configuration must replace the providers, not add to them, and
    // must emit one change however many entries there are.
    registry->Rebuild();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(MenuNames(*registry), c.menu);
  }
}

TEST_F(SearchProvidersTest, LookupsIgnoreCaseAndDefaultStaysInTheMenu) {
  SearchProviders* registry =
      Build({Script("Web"), MakeEntry("Photos", "http://l.test/", "", kNoType, true),
             MakeEntry("photos", "http://l2.test/", "", Entry::kTypeLayout)});
  SearchProvider* web = registry->FindProvider(u"wEB");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->name(), u"Web");
  // "web" exists but is a script provider, so the layout lookup must not return it, although
  // FindProvider does.
  EXPECT_EQ(registry->FindLayoutProvider(u"web"), nullptr);
  SearchProvider* photos = registry->FindLayoutProvider(u"PHOTOS");
  ASSERT_NE(photos, nullptr);
  // Two layout providers match without regard to case; the one configured first, at l.test, is the
  // one found.
  EXPECT_EQ(photos->GetUrl(), u"http://l.test/");
  EXPECT_EQ(registry->FindProvider(u"nothing"), nullptr);

  // The second "photos" exists but is not in the menu: it cannot be the
  // default.
  SearchProvider* second = registry->providers()[2].get();
  EXPECT_FALSE(registry->IsInMenu(second));
  // A request to make a provider outside the menu the default is ignored, so the default stays
  // with the first menu entry, "Web".
  registry->SetDefault(second);
  EXPECT_EQ(registry->GetDefaultProvider(), web);
  registry->SetDefault(photos);
  EXPECT_EQ(registry->GetDefaultProvider(), photos);

  registry->RemoveFromMenu(web);
  // The repeated call shows that removing a provider already out of the menu has no further
  // effect; "Photos" must still be there.
  registry->RemoveFromMenu(web);
  EXPECT_FALSE(registry->IsInMenu(web));
  EXPECT_EQ(MenuNames(*registry), std::vector<string16>{u"Photos"});
  EXPECT_FALSE(registry->IsInMenu(nullptr));
}

TEST_F(SearchProvidersTest, ExpandQueryEscapesTheQueryAndRemovesUnfilledPlaceholders) {
  struct Case {
    const char16* url;
    const char16* query;
    const char16* expanded;
  };
  // In the first row the space becomes %20 and the unknown placeholder disappears, while the "x="
  // before it stays. In the third an empty query leaves "q=" in place, and both remaining
  // placeholders vanish.
  const Case cases[] = {
      {u"http://h/s?q={searchTerms}&x={vsUnknown}", u"a b", u"http://h/s?q=a%20b&x="},
      // Braces typed by the user are escaped, so the clean-up leaves them.
      {u"http://h/s?q={searchTerms}", u"{x}", u"http://h/s?q=%7Bx%7D"},
      {u"http://h/s?q={searchTerms}&s={vsSite}{other}", u"", u"http://h/s?q=&s="},
      {u"http://h/plain", u"q", u"http://h/plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(string16(c.url)));
    OpenSearchProvider provider(kOpenSearchSourceKind, u"P", c.url, string16());
    const string16 expanded = provider.ExpandQuery(c.query);
    EXPECT_EQ(expanded, c.expanded);
  }
}

// One provider object is used for both expansions, so a site value cached at construction or at
// the first call would show up. The value is escaped like the query, and with the preference gone
// its place in the path is left empty, giving "//".
TEST_F(SearchProvidersTest, ExpandQueryReadsTheSiteVariableEachTime) {
  const OpenSearchProvider provider(kOpenSearchSourceKind, u"P", u"http://h/{vsSite}/{searchTerms}",
                                    string16());
  testing_support::SetPreference(u"com.vistrama.env.site", u"my site");
  EXPECT_EQ(provider.ExpandQuery(u"q"), u"http://h/my%20site/q");
  testing_support::RemovePreference(u"com.vistrama.env.site");
  EXPECT_EQ(provider.ExpandQuery(u"q"), u"http://h//q");
}

TEST_F(SearchProvidersTest, KindsAnswerLayoutNameAndResultFeed) {
  const string16 url = u"http://h/s?q={searchTerms}";
  OpenSearchProvider open(kOpenSearchSourceKind, u"Open", url, u"uiparts:icon");
  LayoutSearchProvider layout(kLayoutSearchSourceKind, u"Lay", url, u"uiparts:icon");
  JavaScriptSearchProvider script(u"Js", url, u"uiparts:icon");
  EXPECT_EQ(open.GetLayoutName(), u"");
  EXPECT_EQ(script.GetLayoutName(), u"");
  // Only the layout kind reports its name as a layout name; the two other kinds answer with an
  // empty string.
  EXPECT_EQ(layout.GetLayoutName(), u"Lay");
  EXPECT_EQ(layout.GetSourceKind(), 15u);
  EXPECT_EQ(open.icon().size.w, 16.0f);
  EXPECT_EQ(UIPart::FromUrl(u"uiparts:missing").bitmap, nullptr);

  ContentFeedPtr rss = open.CreateResultFeed(u"red fox");
  ASSERT_NE(rss, nullptr);
  EXPECT_EQ(rss->source(), kContentSourceRss);
  EXPECT_TRUE(rss->initialized());
  // The feed gets the expanded URL, with the query already escaped. The script feed below carries
  // the same expansion behind a "jsfeed:" prefix.
  EXPECT_EQ(rss->GetUrl(), u"http://h/s?q=red%20fox");

  ContentFeedPtr js = script.CreateResultFeed(u"red fox");
  ASSERT_NE(js, nullptr);
  EXPECT_EQ(js->source(), kContentSourceJavaScript);
  EXPECT_TRUE(js->initialized());
  EXPECT_EQ(js->GetUri(), u"jsfeed:http://h/s?q=red%20fox");

  // A URL written over the current one only is undone by ResetUrl; SetUrl
  // moves the kept URL too.
  layout.LegacySearchProvider::SetUrl(u"http://other/");
  EXPECT_EQ(layout.GetUrl(), u"http://other/");
  layout.ResetUrl();
  EXPECT_EQ(layout.GetUrl(), url);
  // Unqualified, so the provider's own SetUrl runs and moves the kept URL as well. The qualified
  // calls around it pick the base class version, which touches only the current URL.
  layout.SetUrl(u"http://new/");
  layout.LegacySearchProvider::SetUrl(u"http://other/");
  layout.ResetUrl();
  EXPECT_EQ(layout.GetUrl(), u"http://new/");
  EXPECT_EQ(layout.name(), u"Lay");
}

// Descriptions and icons from a loopback server. Paths: "/desc" answers with
// the response the test sets; "/icon<N>.png" is an N x N PNG.
class OpenSearchLoadTest : public SearchProvidersTest {
 protected:
  void SetUp() override {
    SearchProvidersTest::SetUp();
    server_ = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return Serve(r); });
    ASSERT_TRUE(server_->Start());
  }
  // The server stops before the wait, so no new answers come while the bitmap loads still in
  // flight finish; otherwise they could run on into the next test. The base TearDown resets
  // registry_ again, which does nothing by then.
  void TearDown() override {
    registry_.reset();
    server_->Stop();
    RunUntil([] { return BitmapManager::Instance()->in_flight_count() == 0; });
    SearchProvidersTest::TearDown();
  }

  Response Serve(const Request& request) {
    const std::string& target = request.target;
    if (target.rfind("/icon", 0) == 0) {
      // stoi reads the leading digits and stops at the dot: "/icon20.png" leaves "20.png", which
      // gives 20. A path without a number after "/icon" would throw.
      const int side = std::stoi(target.substr(5));
      const test_images::Bytes png = test_images::EncodePngArgb(
          test_images::Quadrants(side, side, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF), side,
          side);
      // Built from iterators, because PNG data contains zero bytes that would end a C string
      // early.
      return Response::Text(200, std::string(png.begin(), png.end()));
    }
    // The return below copies the response while the lock is held, so SetDescription cannot
    // replace it halfway. The icon branch uses no shared state and needs no lock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (target == "/desc") return description_;
    return Response::NotFound();
  }

  std::string Url(const std::string& path) const { return server_->Url(path); }
  // The link names the larger side, so the chosen element can be told from the icon's URL:
  // Image(64, 18) points at "/icon64.png".
  std::string Image(int width, int height, const std::string& type = "image/png") const {
    return "<Image width='" + std::to_string(width) + "' height='" + std::to_string(height) +
           "' type='" + type + "'>" +
           Url("/icon" + std::to_string(std::max(width, height)) + ".png") + "</Image>";
  }
  std::string Template() const {
    return "<Url type='application/rss+xml' template='" + Url("/rss?q={searchTerms}") + "'/>";
  }
  static std::string Document(const std::string& children) {
    return "<?xml version='1.0'?>"
           "<OpenSearchDescription xmlns='http://a9.com/-/spec/opensearch/1.1/'>" +
           children + "</OpenSearchDescription>";
  }

  void SetDescription(Response response) {
    std::lock_guard<std::mutex> lock(mutex_);
    description_ = std::move(response);
  }
  // A usable description of which the first bytes go out at once, the rest
  // after server_->Continue().
  void SetHeldDescription() {
    const std::string good = Document("<ShortName>Old</ShortName>" + Template() + Image(16, 16));
    Response response = Response::Text(200, good);
    // The cut after ten bytes falls inside the XML declaration, so what arrives first is not yet a
    // parseable document and the load has to stay pending.
    response.parts = {good.substr(0, 10), good.substr(10)};
    response.waitBetweenParts = true;
    SetDescription(std::move(response));
  }

  // A registry of a script provider "Js" and, marked default, a provider
  // described at "/desc"; runs until the description was handled.
  SearchProviders* LoadDescription(Response response) {
    // Set before Build, because the rebuild is what starts the request for the description.
    SetDescription(std::move(response));
    SearchProviders* registry = Build({Script("Js"), Described(Url("/desc"), true)});
    // No loop turn has run since Build, so the description cannot have been handled yet and the
    // counter catches the change it causes.
    changes_ = std::make_unique<ChangeCounter>(registry);
    // A fatal assertion is not possible in a function that returns a value, so on a timeout the
    // registry is returned as it stands.
    EXPECT_TRUE(RunUntil([&] { return registry->pending_load_count() == 0; }));
    return registry;
  }

  std::unique_ptr<LoopbackHttpServer> server_;
  std::unique_ptr<ChangeCounter> changes_;
  // Guards description_, which the test writes and the server's handler reads.
  std::mutex mutex_;
  Response description_;
  // Each ScopedInstall follows the object it installs, so it is undone before that object is
  // destroyed. The request factory is what lets descriptions arrive here, unlike in the base
  // fixture's tests.
  ImageDecoderLinux decoder_;
  ImageDecoder::ScopedInstall decoderInstalled_{&decoder_};
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall factoryInstalled_{&factory_};
};

TEST_F(OpenSearchLoadTest, UsableDescriptionFillsTheProviderWithTheIconNearestTwenty) {
  struct Case {
    const char* what;
    std::string images;
    int side;
  };
  // The distance of the larger side from 20 decides. In the first row 16 is 4 away and 32 is 12
  // away. In the third, 64x18 counts as 64, 44 away, the SVG is skipped, and 30x24 wins with 10;
  // by the smaller side 18 would have won. In the last, 22 and 18 are both 2 away, so the first
  // stays.
  const Case cases[] = {
      {"16 and 32: 16", Image(16, 16) + Image(32, 32), 16},
      {"20, 18 and a later 20: the first 20", Image(20, 20) + Image(18, 18) + Image(20, 20), 20},
      {"larger side counts; other types skipped",
       Image(64, 18, "image/png") + Image(19, 19, "image/svg+xml") + Image(30, 24, "image/gif"),
       30},
      {"a tie keeps the earlier", Image(22, 22) + Image(18, 18), 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SearchProviders* registry = LoadDescription(
        Response::Text(200, Document("<ShortName>Found</ShortName>" + Template() + c.images)));
    EXPECT_EQ(MenuNames(*registry), (std::vector<string16>{u"Js", u"Found"}));
    SearchProvider* found = registry->GetProvider(1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(registry->GetDefaultProvider(), found);
    EXPECT_EQ(found->GetUrl(), Utf8ToUtf16(Url("/rss?q={searchTerms}")));
    EXPECT_EQ(found->ExpandQuery(u"a b"), Utf8ToUtf16(Url("/rss?q=a%20b")));
    EXPECT_EQ(changes_->count, 1);
    ASSERT_NE(found->icon().bitmap, nullptr);
    // The icon's bitmap and its URL are set as soon as the description is handled, before the
    // image itself has loaded, so the choice can be checked without waiting.
    EXPECT_EQ(found->icon().bitmap->url(),
              Utf8ToUtf16(Url("/icon" + std::to_string(c.side) + ".png")));
    // The finished icon replaces the loading one at its real size.
    ASSERT_TRUE(RunUntil([&] { return found->icon().size.w > 0.0f; }));
    EXPECT_EQ(found->icon().size.w, static_cast<float>(c.side));
  }
  // The server has recorded the requests of all the cases above; the icon requests are left out,
  // so the check covers the descriptions alone.
  for (const Request& request : server_->requests()) {
    if (request.target != "/desc") continue;
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.Header("Connection"), "close");
  }
}

TEST_F(OpenSearchLoadTest, UnusableDescriptionRemovesTheProviderAndNothingElse) {
  const std::string good = Document("<ShortName>Found</ShortName>" + Template() + Image(16, 16));
  std::string many_urls;
  // Well-formed but of the wrong type: 2000 elements of 44 characters, 88,000 in total, with no
  // RSS template among them.
  for (int i = 0; i < 2000; ++i) many_urls += "<Url type='text/html' template='http://h/'/>";
  std::string oversized;
  // Each element is a usable template, and the case adds a name and a good icon, so only the size
  // of the body, over 390,000 bytes, is left as a reason for refusal.
  for (int i = 0; i < 6000; ++i) oversized += Template();
  Response dropped = Response::Text(200, good.substr(0, good.size() / 2));
  // The length announced is that of the whole document, while half of it is sent before the
  // connection closes, so the transfer ends short.
  dropped.contentLength = good.size();
  dropped.end = Response::End::kClose;
  struct Case {
    const char* what;
    Response response;
  };
  // Most rows change one thing in an otherwise usable description, so each points at one rule. The
  // size 4294967316 is 2^32 + 20: cut to 32 bits it would become 20, the ideal size. The 5000
  // nines overflow any built-in integer type.
  const Case cases[] = {
      {"404", Response::NotFound()},
      {"500 with a valid description", Response::Text(500, good)},
      {"empty body", Response::Text(200, "")},
      {"dropped connection", dropped},
      {"not XML", Response::Text(200, "<OpenSearchDescription><ShortName>")},
      {"another root", Response::Text(200, "<rss>" + Template() + "</rss>")},
      {"no ShortName", Response::Text(200, Document(Template() + Image(16, 16)))},
      {"no RSS template",
       Response::Text(200, Document("<ShortName>X</ShortName><Url type='text/html' template='" +
                                    Url("/h") + "'/>" + Image(16, 16)))},
      {"no image", Response::Text(200, Document("<ShortName>X</ShortName>" + Template()))},
      {"a single 48",
       Response::Text(200, Document("<ShortName>X</ShortName>" + Template() + Image(48, 48)))},
      {"only images of another type",
       Response::Text(200, Document("<ShortName>X</ShortName>" + Template() +
                                    Image(20, 20, "image/svg+xml")))},
      {"sizes of zero",
       Response::Text(200, Document("<ShortName>X</ShortName>" + Template() + Image(0, 0)))},
      {"absurd size wrapping to 20",
       Response::Text(200, Document("<ShortName>X</ShortName>" + Template() +
                                    "<Image width='4294967316' type='image/png'>" +
                                    Url("/icon16.png") + "</Image>"))},
      {"absurd size",
       Response::Text(200, Document("<ShortName>X</ShortName>" + Template() + "<Image width='" +
                                    std::string(5000, '9') + "' type='image/png'>" +
                                    Url("/icon16.png") + "</Image>"))},
      {"a file template",
       Response::Text(200, Document("<ShortName>X</ShortName><Url type='application/rss+xml' "
                                    "template='file:///etc/passwd?{searchTerms}'/>" +
                                    Image(16, 16)))},
      {"a file image", Response::Text(200, Document("<ShortName>X</ShortName>" + Template() +
                                                    "<Image width='16' type='image/png'>"
                                                    "file:///etc/passwd</Image>"))},
      {"thousands of Url elements without RSS",
       Response::Text(200, Document("<ShortName>X</ShortName>" + many_urls + Image(16, 16)))},
      {"a body too large to be a description",
       Response::Text(200, Document("<ShortName>X</ShortName>" + oversized + Image(16, 16)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The server is shared by the rows and its list keeps growing, so each row compares with the
    // count before it. The one extra request is the one for "/desc".
    const size_t requests_before = server_->requests().size();
    SearchProviders* registry = LoadDescription(c.response);
    // The failed provider has to leave the list of providers as well as the menu, while the script
    // provider keeps both places.
    EXPECT_EQ(registry->providers().size(), 1u);
    EXPECT_EQ(MenuNames(*registry), std::vector<string16>{u"Js"});
    // It was the default: the first menu provider takes its place.
    EXPECT_EQ(registry->GetDefaultProvider(), registry->GetProvider(0));
    EXPECT_EQ(changes_->count, 1);
    // No icon was fetched.
    EXPECT_EQ(server_->requests().size(), requests_before + 1);
  }
}

// With no other entry there is nothing to take over as default, so the default must become null
// and not keep pointing at the removed provider.
TEST_F(OpenSearchLoadTest, FailedLoadLeavesNoDefaultWhenTheMenuEmpties) {
  SetDescription(Response::NotFound());
  SearchProviders* registry = Build({Described(Url("/desc"), true)});
  ASSERT_TRUE(RunUntil([&] { return registry->pending_load_count() == 0; }));
  EXPECT_EQ(registry->GetProviderCount(), 0u);
  EXPECT_EQ(registry->GetDefaultProvider(), nullptr);
  EXPECT_TRUE(registry->providers().empty());
}

// The registry of the process follows the configuration signal. A rebuild
// while a description is on its way drops that load: when the response comes
// the new providers stay as they are (and AddressSanitizer sees no use of the
// destroyed provider).
TEST_F(OpenSearchLoadTest, ConfigurationChangeDuringLoadLeavesTheNewProvidersAlone) {
  SetHeldDescription();
  // From here on SetEntries alone rebuilds the process's registry through the signal, so Build is
  // not used in this test.
  FollowConfiguration();
  SearchProviders* registry = SearchProviders::Instance();
  SetEntries({Described(Url("/desc"), true)});
  // No loop turn has run yet, so this also shows that the rebuild happens within the configuration
  // signal itself.
  EXPECT_EQ(registry->pending_load_count(), 1u);
  // Waits until the request has reached the server, so that the next change interrupts a transfer
  // that is really under way.
  ASSERT_TRUE(RunUntil([&] { return !server_->requests().empty(); }));

  ChangeCounter changes(registry);
  SetEntries({Script("New"), OpenSearch("Other", true)});
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(registry->pending_load_count(), 0u);

  // The rest of the description goes out; the cancelled transfer ends.
  server_->Continue();
  ASSERT_TRUE(RunUntil([&] { return server_->finished_connections() == 1; }));
  // Two turns, so that a task posted during the first one also gets to run before the counts are
  // checked again.
  loop_.RunOnce(0.0);
  loop_.RunOnce(0.0);
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(MenuNames(*registry), (std::vector<string16>{u"New", u"Other"}));
  EXPECT_EQ(registry->GetDefaultProvider()->name(), u"Other");
  EXPECT_EQ(registry->GetProvider(0)->GetUrl(), u"http://s.test/New.js");

  // The process's registry outlives the fixture, so the providers made here are cleared before the
  // test ends.
  SetEntries({});
  EXPECT_EQ(registry->GetProviderCount(), 0u);
}

// A registry destroyed with a load on its way: the loader is detached and
// freed by the posted task, and the late response reaches nobody.
TEST_F(OpenSearchLoadTest, RegistryDestroyedDuringLoad) {
  SetHeldDescription();
  SearchProviders* registry = Build({Described(Url("/desc"))});
  EXPECT_EQ(registry->pending_load_count(), 1u);
  ASSERT_TRUE(RunUntil([&] { return !server_->requests().empty(); }));
  registry_.reset();
  // Runs the posted deletion before the server sends the rest, so the late bytes arrive when the
  // loader is already gone.
  loop_.RunOnce(0.0);
  server_->Continue();
  ASSERT_TRUE(RunUntil([&] { return server_->finished_connections() == 1; }));
  loop_.RunOnce(0.0);
}

}  // namespace
}  // namespace tesselo
