/*
 * Runs PluginFirefox against an in-process XPCOM host, with a recording helper registered as the
 * service it calls. A load takes its handle from the helper and waits in the plugin; when a page
 * is added, the helper is asked whether a handle belongs to that page's document, and a match
 * answers the load's callback. Being answered does not end an entry: it ends when its handle is
 * released, for one page, for all loads or at shutdown. The helper's call log and the recorded
 * answers are what the tests compare, so several tests clear the log just before the step they
 * check.
 */
#include "host/gecko/plugin_firefox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "core/render/stats_log.h"
#include "host/browserhost/xpc_dom_host.h"
#include "host/browserhost/xpc_host.h"
#include "host/gecko/dom_document_firefox.h"
#include "host/gecko/tesselo_interfaces.h"
#include "host/gecko/web_page.h"
#include "host/host_test_js_helper.h"
#include "platform/linux/main_loop_linux.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

// Builds a string16 from pointer and length, as the helper interface passes std::u16string while
// U8 is given a string16 here.
std::string FirefoxTestU8(const std::u16string& text) {
  return testing_support::U8(string16(text.data(), text.size()));
}

// The extension's helper as a script of the test: loads get handles 1, 2, …
// (none while `refuseLoads`), and a load is for the documents `claims` names.
class FirefoxTestJsHelper final : public testing_support::HostTestJsHelper {
 public:
  nsresult GetExtensionPath(std::u16string* path) override {
    calls.push_back("GetExtensionPath");
    // An empty folder plays a path that is not known yet: the call fails and leaves `path`
    // untouched.
    if (folder.empty()) return NS_ERROR_FAILURE;
    *path = folder;
    return NS_OK;
  }
  nsresult OpenUrl(const std::u16string& url, bool first, bool second) override {
    // The two flags become two digits, so first=true with second=false ends in "10".
    calls.push_back("OpenUrl " + FirefoxTestU8(url) + (first ? " 1" : " 0") + (second ? "1" : "0"));
    return NS_OK;
  }
  nsresult LoadUrl(const std::u16string& url, uint64_t* handle) override {
    calls.push_back("LoadUrl " + FirefoxTestU8(url));
    // A refused load is still logged but uses up no handle, so the first accepted load is 1
    // whatever was refused before it.
    if (refuseLoads) return NS_ERROR_FAILURE;
    *handle = ++lastHandle;
    return NS_OK;
  }
  nsresult ReleaseLoad(uint64_t handle) override {
    calls.push_back("ReleaseLoad " + std::to_string(handle));
    return NS_OK;
  }
  nsresult IsLoadForWindow(uint64_t handle, nsIDOMDocument* document, bool* result) override {
    calls.push_back("IsLoadForWindow " + std::to_string(handle));
    *result = false;
    // Documents are matched by address, and one handle may be claimed for several documents, or
    // one document for several handles.
    for (const auto& [claimed, doc] : claims) {
      if (claimed == handle && doc == document) *result = true;
    }
    return NS_OK;
  }

  std::vector<std::string> calls;
  std::u16string folder;
  bool refuseLoads = false;
  uint64_t lastHandle = 0;
  // Borrowed pointers, only compared and never followed; they hold no reference to the documents.
  std::vector<std::pair<uint64_t, nsIDOMDocument*>> claims;

 private:
  // Private, so the helper cannot be put on the stack or deleted through this type; XpcMake
  // creates it.
  ~FirefoxTestJsHelper() override = default;
};

class PluginFirefoxTest : public ::testing::Test {
 protected:
  PluginFirefoxTest() : host_(&loop_) {
    helper_ = XpcMake<FirefoxTestJsHelper>();
    host_.RegisterService(kJsHelperContract, static_cast<IJsHelper*>(helper_.get()));
  }
  // The body runs before any member is destroyed, so the service is unregistered while both the
  // host and the helper still exist.
  ~PluginFirefoxTest() override { host_.RegisterService(kJsHelperContract, nullptr); }

  // Gives a callback that notes "name url" for a page and "name none" for null. It captures the
  // fixture, so it must not run after the fixture is gone.
  Plugin::PageDone Recorder(const std::string& name) {
    return [this, name](WebPage* page) {
      answers.push_back(name + (page ? " " + testing_support::U8(page->url()) : " none"));
    };
  }

  // Declared before host_, which takes its address in the constructor and is destroyed before it.
  MainLoopLinux loop_;
  XpcHost host_;
  XpcPtr<FirefoxTestJsHelper> helper_;
  PluginFirefox plugin_;
  std::vector<std::string> answers;
};

TEST_F(PluginFirefoxTest, TheFirstClaimedPageAnswersTheEarlierLoadOnce) {
  plugin_.LoadUrlInPage(u"https://load.example/", Recorder("first"));
  plugin_.LoadUrlInPage(u"https://load.example/", Recorder("second"));
  ASSERT_EQ(plugin_.pending_load_count(), 2u);
  XpcPtr<nsIDOMDocument> one = MakeXpcHostDocument("<html></html>", "https://load.example/", true);
  XpcPtr<nsIDOMDocument> two = MakeXpcHostDocument("<html></html>", "https://load.example/", true);
  // Both pages are claimed for both loads.
  helper_->claims = {{1, one.get()}, {2, one.get()}, {1, two.get()}, {2, two.get()}};
  // The fragments differ only to tell the pages apart in the recorded answers.
  WebPage page_one(u"https://load.example/#1", nullptr, nullptr);
  WebPage page_two(u"https://load.example/#2", nullptr, nullptr);
  // The first page is claimed for handles 1 and 2 but answers only the earlier load. The second
  // page is claimed for both as well, finds load 1 already answered, and so goes to load 2.
  plugin_.OnPageAdded(nullptr, one.get(), &page_one);
  plugin_.OnPageAdded(nullptr, two.get(), &page_two);
  EXPECT_EQ(answers, (std::vector<std::string>{"first https://load.example/#1",
                                               "second https://load.example/#2"}));
  // A third page claimed for the first handle answers nobody again.
  XpcPtr<nsIDOMDocument> three =
      MakeXpcHostDocument("<html></html>", "https://load.example/", true);
  helper_->claims.push_back({1, three.get()});
  WebPage page_three(u"https://load.example/#3", nullptr, nullptr);
  plugin_.OnPageAdded(nullptr, three.get(), &page_three);
  EXPECT_EQ(answers.size(), 2u);
  // The entries stay until released, and all go at once with their handles.
  EXPECT_EQ(plugin_.pending_load_count(), 2u);
  // Drops the LoadUrl and IsLoadForWindow calls logged so far, leaving only the releases to
  // compare.
  helper_->calls.clear();
  plugin_.CancelPendingLoads();
  EXPECT_EQ(helper_->calls, (std::vector<std::string>{"ReleaseLoad 1", "ReleaseLoad 2"}));
  EXPECT_EQ(plugin_.pending_load_count(), 0u);
  helper_->calls.clear();
  plugin_.CancelPendingLoads();
  EXPECT_TRUE(helper_->calls.empty()) << "nothing pending: the helper is not asked";
}

// Records the shared log's shut-down calls.
class FirefoxTestSharedLog final : public SharedStatsLog {
 public:
  void LogBrowserProcessEnd() override { ++ends; }
  int ends = 0;
};

// Two loads still unanswered at shutdown have their handles released in the order they were
// started; their callbacks are not run, and the log is told of the process end once.
TEST_F(PluginFirefoxTest, ShutdownReleasesThePendingLoadsFirst) {
  FirefoxTestSharedLog log;
  // Declared after the log, so the installation is undone before the log is destroyed.
  SharedStatsLog::ScopedInstall install(&log);
  plugin_.LoadUrlInPage(u"https://load.example/a", Recorder("a"));
  plugin_.LoadUrlInPage(u"https://load.example/b", Recorder("b"));
  helper_->calls.clear();
  plugin_.Shutdown();
  EXPECT_EQ(helper_->calls, (std::vector<std::string>{"ReleaseLoad 1", "ReleaseLoad 2"}));
  EXPECT_EQ(plugin_.pending_load_count(), 0u);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(log.ends, 1);
}

// Covers both ways to fail: the helper refuses, or no helper is registered. Each time the callback
// gets null within the call itself and no entry is left pending.
TEST_F(PluginFirefoxTest, ALoadThatCannotStartIsAnsweredAtOnceWithNoPage) {
  helper_->refuseLoads = true;
  plugin_.LoadUrlInPage(u"https://refused.example/", Recorder("refused"));
  // The fixture's destructor unregisters again, so registering null twice in a row has to stay
  // allowed.
  host_.RegisterService(kJsHelperContract, nullptr);
  plugin_.LoadUrlInPage(u"https://nohelper.example/", Recorder("no helper"));
  EXPECT_EQ(answers, (std::vector<std::string>{"refused none", "no helper none"}));
  EXPECT_EQ(plugin_.pending_load_count(), 0u);
}

TEST_F(PluginFirefoxTest, APagesLoadIsReleasedWithoutAnAnswer) {
  XpcPtr<XpcHostWindow> window = XpcMake<XpcHostWindow>();
  XpcPtr<nsIDOMDocument> document =
      MakeXpcHostDocument("<html></html>", "https://load.example/", true);
  window->SetDocument(document.get());
  plugin_.LoadUrlInPage(u"https://other.example/", Recorder("other"));
  plugin_.LoadUrlInPage(u"https://load.example/", Recorder("load"));
  // The second LoadUrl got handle 2, so only that load belongs to the document.
  helper_->claims = {{2, document.get()}};
  // This reference is for the page's window handle, whose deleter releases it; without it the
  // window would be released once too often.
  window->AddRef();
  // The handle stores a void pointer, so the deleter must cast back to exactly the type that was
  // stored, nsIDOMWindow.
  WebPage page(u"https://load.example/", nullptr,
               WebPage::WindowHandle(static_cast<nsIDOMWindow*>(window.get()), [](void* held) {
                 static_cast<nsIDOMWindow*>(held)->Release();
               }));
  page.SetDocument(DomDocumentFirefox::Create(document.get()));
  // The window shows another page since: the page's own document counts.
  XpcPtr<nsIDOMDocument> next = MakeXpcHostDocument("<html></html>", "https://next.example/", true);
  // `next` is in no claim, so a lookup through the window's current document would release nothing
  // and fail the test.
  window->SetDocument(next.get());
  helper_->calls.clear();
  plugin_.CancelPageLoads(page.page_id());
  // Every pending handle is asked about: 1 is denied and stays pending, 2 is confirmed and
  // released.
  EXPECT_EQ(helper_->calls,
            (std::vector<std::string>{"IsLoadForWindow 1", "IsLoadForWindow 2", "ReleaseLoad 2"}));
  EXPECT_EQ(plugin_.pending_load_count(), 1u);
  EXPECT_TRUE(answers.empty());
  // A page that is gone releases nothing, nor one without a browser
  // document.
  helper_->calls.clear();
  plugin_.CancelPageLoads(-1);
  WebPage bare(u"https://load.example/", nullptr, nullptr);
  bare.SetDocument(DomDocument::ParseHtml("<html></html>", u"https://load.example/", 0));
  plugin_.CancelPageLoads(bare.page_id());
  EXPECT_TRUE(helper_->calls.empty());
}

TEST_F(PluginFirefoxTest, ExtensionPathsAreAskedUntilKnownOutsideThePagesScript) {
  // The folder is unknown here, so the path comes back without a prefix and the failure is not
  // remembered.
  EXPECT_EQ(plugin_.GetResourcePath(u"launch.png"), u"/chrome/content/launch.png");
  helper_->folder = u"/ext/folder";
  EXPECT_EQ(plugin_.GetResourcePath(u"launch.png"), u"/ext/folder/chrome/content/launch.png");
  EXPECT_EQ(plugin_.GetLibraryPath(u"helper"), u"/ext/folder/libs/helper");
  // Three paths but two questions: the first failed, the second succeeded, and the library path
  // reused the known folder.
  EXPECT_EQ(helper_->calls, (std::vector<std::string>{"GetExtensionPath", "GetExtensionPath"}));
  // Without the script-context stack the helper is not asked.
  PluginFirefox other;
  // A fresh plugin is needed, as plugin_ already knows the folder and would not ask in any case.
  host_.SetContextStackPresent(false);
  EXPECT_EQ(other.GetLibraryPath(u"helper"), u"/libs/helper");
  EXPECT_EQ(helper_->calls.size(), 2u);
  host_.SetContextStackPresent(true);
  EXPECT_EQ(plugin_.GetHostValue(), 0);
}

TEST_F(PluginFirefoxTest, UrlsOpenThroughTheHelperAndTheVersionComesFromTheBrowser) {
  plugin_.OpenUrl(u"https://open.example/", true, false, 7);
  plugin_.OpenUrlInNewTab(u"https://tab.example/");
  // Both flags arrive unchanged as "10", and a new tab sets both, "11". The 7 has no counterpart
  // in the helper's call.
  EXPECT_EQ(helper_->calls, (std::vector<std::string>{"OpenUrl https://open.example/ 10",
                                                      "OpenUrl https://tab.example/ 11"}));
  host_.SetAppVersion("5.0.1");
  EXPECT_EQ(plugin_.GetBrowserVersion(), u"5.0.1");
  EXPECT_EQ(plugin_.GetSelectedWebPage(), nullptr);
}

}  // namespace
}  // namespace tesselo
