/*
 * Drives the page manager through an in-process browser host. Documents enter through AddPage,
 * FindPage gives the page registered for one, and mouse events fired at a document reach the
 * manager through the listeners it put there. Deleting a removed page and hiding the launch button
 * are put off to the main queue, so tests call RunPending to see them happen. Recording versions
 * of the helper, the shared log and the launch button turn the manager's outward calls into lists
 * and counts that can be compared.
 */
#include "host/gecko/tesselo_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/in_memory_variant.h"
#include "core/foundation/thread_queue.h"
#include "core/render/engine_platform.h"
#include "core/render/stats_log.h"
#include "host/browserhost/xpc_dom_host.h"
#include "host/browserhost/xpc_host.h"
#include "host/gecko/main_thread_dispatcher_firefox.h"
#include "host/gecko/plugin.h"
#include "host/host_test_js_helper.h"
#include "platform/linux/main_loop_linux.h"
#include "support/patience.h"
#include "support/test_preferences.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

// The interfaces use std::u16string and the shared helper takes string16, so the text is copied
// across by length.
std::string ManagerTestU8(const std::u16string& text) {
  return testing_support::U8(string16(text.data(), text.size()));
}

// The extension's helper as a script of the test: records the calls.
class ManagerTestJsHelper final : public testing_support::HostTestJsHelper {
 public:
  nsresult OpenUrl(const std::u16string& url, bool first, bool second) override {
    // Each entry starts with the method's name, and all methods share one list, so a test can
    // compare the order of different calls as well as their arguments.
    calls.push_back("OpenUrl " + ManagerTestU8(url));
    return NS_OK;
  }
  nsresult SetButtonState(nsIDOMWindow* window, nsIDOMDocument* document,
                          const std::u16string& state) override {
    calls.push_back("SetButtonState " + ManagerTestU8(state));
    return NS_OK;
  }
  nsresult GetUserAgent(nsIDOMWindow* window, std::u16string* user_agent) override {
    // Recorded before the outcome is decided, so failed requests count too. An empty agent plays a
    // helper that does not know it yet: the call fails and leaves the output alone.
    calls.push_back("GetUserAgent");
    if (agent.empty()) return NS_ERROR_FAILURE;
    *user_agent = agent;
    return NS_OK;
  }

  std::vector<std::string> calls;
  std::u16string agent = u"TestBrowser/5.0";

 private:
  ~ManagerTestJsHelper() override = default;
};

// Records the shared log's shut-down calls, in order.
class ManagerTestSharedLog : public SharedStatsLog {
 public:
  void LogBrowserProcessEnd() override { calls.push_back("LogBrowserProcessEnd"); }
  void SaveBrowserLog() override { calls.push_back("SaveBrowserLog"); }
  std::vector<std::string> calls;
};

// Has exactly one paragraph and one image, which the hover tests look up by tag.
constexpr char kManagerTestPage[] =
    "<html><body><p>text</p><img src=\"http://127.0.0.1/a.jpg\"></body></html>";

// The host's loop and services, the library's dispatcher over them, the
// helper registered, and a manager made as the module would.
class TesseloManagerTest : public ::testing::Test {
 protected:
  TesseloManagerTest() : host_(&loop_) {
    loop_.RunOnce(0);
    // Installed before the manager is made, so that work the manager queues has a dispatcher to go
    // to. The destructor goes the other way and releases the manager before uninstalling it.
    MainThreadDispatcher::Install(&dispatcher_);
    helper_ = XpcMake<ManagerTestJsHelper>();
    host_.RegisterService(kJsHelperContract, static_cast<IJsHelper*>(helper_.get()));
    EXPECT_EQ(TesseloManager::Construct(nullptr, ITesseloManager::kIID, manager_.ReceiveVoid()),
              NS_OK);
    window_ = XpcMake<XpcHostWindow>();
  }
  ~TesseloManagerTest() override {
    // Deferred deletions run before the loop goes.
    RunPending();
    host_.RegisterService(kJsHelperContract, nullptr);
    // Reset by hand, because the member would otherwise outlive the dispatcher's installation,
    // which ends on the next line.
    manager_.reset();
    MainThreadDispatcher::Uninstall(&dispatcher_);
  }

  // The cast holds because the fixture gets its manager from TesseloManager::Construct. Tests need
  // the class itself for page_count and user_agent.
  TesseloManager* manager() { return static_cast<TesseloManager*>(manager_.get()); }

  void RunPending() {
    // Several passes, since a task run in one pass may queue another for the next.
    for (int pass = 0; pass < 4; ++pass) loop_.RunOnce(0);
  }

  XpcPtr<nsIDOMDocument> Page(const char* url = "http://127.0.0.1/page.html") {
    // The last argument is true for an HTML document; the XML case below passes false.
    return MakeXpcHostDocument(kManagerTestPage, url, true);
  }

  MainLoopLinux loop_;
  XpcHost host_;
  MainThreadDispatcherFirefox dispatcher_;
  XpcPtr<ManagerTestJsHelper> helper_;
  XpcPtr<ITesseloManager> manager_;
  XpcPtr<XpcHostWindow> window_;
};

TEST_F(TesseloManagerTest, TheModulesConstructorRefusesAggregationAndOtherInterfaces) {
  XpcPtr<nsISupports> result;
  // The manager itself serves as the outer object. Any non-null one would do, and the interface is
  // a valid one, so aggregation is the only ground for the refusal.
  EXPECT_EQ(TesseloManager::Construct(manager_.get(), ITesseloManager::kIID, result.ReceiveVoid()),
            NS_ERROR_NO_AGGREGATION);
  EXPECT_FALSE(result);
  EXPECT_EQ(TesseloManager::Construct(nullptr, nsIRunnable::kIID, result.ReceiveVoid()),
            NS_ERROR_NO_INTERFACE);
  EXPECT_FALSE(result);
  // The manager answers its three interfaces and the base.
  EXPECT_TRUE(XpcQuery<nsIObserver>(manager_.get()));
  EXPECT_TRUE(XpcQuery<nsIDOMEventListener>(manager_.get()));
  EXPECT_TRUE(XpcQuery<nsISupports>(manager_.get()));
}

TEST_F(TesseloManagerTest, APageAddedTwiceIsRegisteredOnceAndAnXmlPageNot) {
  XpcPtr<nsIDOMDocument> page = Page();
  ASSERT_TRUE(page);
  EXPECT_EQ(manager_->AddPage(window_.get(), page.get()), NS_OK);
  EXPECT_EQ(manager_->AddPage(window_.get(), page.get()), NS_OK);
  EXPECT_EQ(manager()->page_count(), 1u);
  WebPage* web_page = TesseloManager::FindPage(page.get());
  ASSERT_NE(web_page, nullptr);
  EXPECT_EQ(web_page->url(), u"http://127.0.0.1/page.html");
  // One listener for each hover type, capturing.
  EXPECT_EQ(XpcHostListenerCount(page.get()), 2u);
  // The user agent is asked until it is known.
  EXPECT_EQ(manager()->user_agent(), u"TestBrowser/5.0");

  XpcPtr<nsIDOMDocument> xml =
      MakeXpcHostDocument("<window><box/></window>", "chrome://host/window.xml", false);
  ASSERT_TRUE(xml);
  // An XML document is no error, merely ignored: no page and no listeners.
  EXPECT_EQ(manager_->AddPage(window_.get(), xml.get()), NS_OK);
  EXPECT_EQ(manager()->page_count(), 1u);
  EXPECT_EQ(TesseloManager::FindPage(xml.get()), nullptr);
  EXPECT_EQ(XpcHostListenerCount(xml.get()), 0u);
  // Hovering over it does nothing.
  XpcPtr<nsIDOMNode> box = FindXpcHostElement(xml.get(), "box");
  XpcPtr<nsIDOMEventTarget> box_target = XpcQuery<nsIDOMEventTarget>(box.get());
  // The call returns one result for each listener that ran, so an empty list means that nobody
  // heard the event.
  EXPECT_TRUE(FireXpcHostMouseEvent(xml.get(), u"mouseover", box_target.get(), 0, 0, 0, 0).empty());
  EXPECT_EQ(manager_->AddPage(window_.get(), nullptr), NS_OK);
  EXPECT_EQ(manager()->page_count(), 1u);
}

TEST_F(TesseloManagerTest, TheUserAgentIsKeptOnceTheHelperGivesIt) {
  // Makes the helper's GetUserAgent fail, so the first page is added without an agent being known.
  helper_->agent.clear();
  XpcPtr<nsIDOMDocument> first = Page("http://127.0.0.1/1.html");
  manager_->AddPage(window_.get(), first.get());
  EXPECT_TRUE(manager()->user_agent().empty());
  helper_->agent = u"Later/1";
  XpcPtr<nsIDOMDocument> second = Page("http://127.0.0.1/2.html");
  manager_->AddPage(window_.get(), second.get());
  EXPECT_EQ(manager()->user_agent(), u"Later/1");
  helper_->agent = u"Other/2";
  XpcPtr<nsIDOMDocument> third = Page("http://127.0.0.1/3.html");
  manager_->AddPage(window_.get(), third.get());
  EXPECT_EQ(manager()->user_agent(), u"Later/1");
  // One failed request for the first page and one that succeeded for the second. The third page
  // asks nothing, which is why "Other/2" never shows.
  EXPECT_EQ(std::count(helper_->calls.begin(), helper_->calls.end(), "GetUserAgent"), 2);
}

TEST_F(TesseloManagerTest, RemovingAPageUnregistersItAtOnceAndDeletesItLater) {
  XpcPtr<nsIDOMDocument> page = Page();
  manager_->AddPage(window_.get(), page.get());
  // The id is taken while the document still leads to its page; after the removal, the id is the
  // way left to see whether the page object lives.
  const int id = TesseloManager::FindPage(page.get())->page_id();
  EXPECT_EQ(manager_->RemovePage(page.get()), NS_OK);
  EXPECT_EQ(TesseloManager::FindPage(page.get()), nullptr);
  EXPECT_EQ(XpcHostListenerCount(page.get()), 0u);
  // Still alive until the main queue runs.
  EXPECT_NE(WebPage::FindById(id), nullptr);
  RunPending();
  EXPECT_EQ(WebPage::FindById(id), nullptr);
  // Removed twice, or never added: nothing.
  EXPECT_EQ(manager_->RemovePage(page.get()), NS_OK);
  EXPECT_EQ(manager_->RemovePage(nullptr), NS_OK);
  EXPECT_EQ(manager()->page_count(), 0u);
}

TEST_F(TesseloManagerTest, UpdateButtonStateOfAnUnregisteredDocumentIsDefault) {
  XpcPtr<nsIDOMDocument> page = Page();
  // A document without a page still leads to a call, so the button is set to its default rather
  // than left in the state of an earlier page.
  EXPECT_EQ(manager_->UpdateButtonState(window_.get(), page.get()), NS_OK);
  ASSERT_FALSE(helper_->calls.empty());
  EXPECT_EQ(helper_->calls.back(), "SetButtonState default");
  manager_->AddPage(window_.get(), page.get());
  // Drops what adding the page recorded, such as the user agent request, so that the comparison
  // below proves exactly one call.
  helper_->calls.clear();
  EXPECT_EQ(manager_->UpdateButtonState(window_.get(), page.get()), NS_OK);
  // A page with nothing to launch.
  EXPECT_EQ(helper_->calls, (std::vector<std::string>{"SetButtonState default"}));
}

TEST_F(TesseloManagerTest, HoverEventsNeedANodeTargetOnARegisteredDocument) {
  XpcPtr<nsIDOMDocument> page = Page();
  manager_->AddPage(window_.get(), page.get());
  XpcPtr<nsIDOMNode> image = FindXpcHostElement(page.get(), "img");
  XpcPtr<nsIDOMEventTarget> image_target = XpcQuery<nsIDOMEventTarget>(image.get());
  // An event target that is not a node. It must be refused like a missing target, not treated as
  // an element.
  XpcPtr<nsIDOMEventTarget> other = XpcMake<XpcHostOtherTarget>();
  struct Case {
    const char* type;
    nsIDOMEventTarget* target;
    nsresult expected;
  };
  const Case cases[] = {
      {"mouseover", image_target.get(), NS_OK},
      {"mouseout", image_target.get(), NS_OK},
      {"mouseover", other.get(), NS_ERROR_UNEXPECTED},
      {"mouseout", nullptr, NS_ERROR_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.target == image_target.get() ? " image" : " other"));
    // The type is plain ASCII, so widening it character by character is enough. A single result is
    // expected although the page has two listeners, because only the one for the fired type runs.
    const std::vector<nsresult> results = FireXpcHostMouseEvent(
        page.get(), std::u16string(c.type, c.type + std::strlen(c.type)), c.target, 0, 0, 0, 0);
    EXPECT_EQ(results, (std::vector<nsresult>{c.expected}));
    // Lets work put off by this event finish, so that it cannot run into the next case.
    RunPending();
  }
}

TEST_F(TesseloManagerTest, QuitApplicationShutsDownAndOtherTopicsDoNothing) {
  ManagerTestSharedLog log;
  SharedStatsLog::ScopedInstall install(&log);
  EXPECT_EQ(host_.NotifyObservers("profile-after-change"), NS_OK);
  // This topic begins with the text of the one that matters, so a match on the beginning alone
  // would shut down too early.
  EXPECT_EQ(host_.NotifyObservers("quit-application-granted"), NS_OK);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(host_.NotifyObservers("quit-application"), NS_OK);
  // The order counts: the end has to be logged before the save, or the saved log would lack it.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"LogBrowserProcessEnd", "SaveBrowserLog"}));
}

// Records what the launch button is asked.
class ManagerTestLaunchButton final : public LaunchButton {
 public:
  void ShowInRect(const TSRect& rect) override {
    ++shows;
    last = rect;
  }
  void Hide() override { ++hides; }
  int shows = 0;
  int hides = 0;
  TSRect last;
};

// Gives the first element with the tag, or null if there is none. The caller below uses the result
// without a check, so the tag must be in the page.
DomNodePtr ManagerTestNth(const DomDocumentPtr& document, const string16& tag) {
  DomNodeList list;
  document->GetElementsByTagName(tag, &list);
  return list.empty() ? nullptr : list[0];
}

TEST_F(TesseloManagerTest, MovingFromOneItemToTheNextKeepsTheButton) {
  ManagerTestLaunchButton button;
  LaunchButton::ScopedInstall install(&button);
  testing_support::SetPreference(kHoverIconShowKey, u"1");
  XpcPtr<nsIDOMDocument> page = Page("https://photos.example.org/album");
  manager_->AddPage(window_.get(), page.get());
  WebPage* web_page = TesseloManager::FindPage(page.get());
  ASSERT_NE(web_page, nullptr);
  // Page script names both elements as items.
  VariantList descriptors;
  for (const char16* tag : {u"img", u"p"}) {
    // An item is an object that ties an element to an id and a feed address. The two differ only
    // in their element, so the moves below are between items and not within one.
    InMemoryVariantPtr descriptor = InMemoryVariant::Object();
    descriptor->SetProperty(u"element", ManagerTestNth(web_page->document(), tag)->ToVariant());
    descriptor->SetProperty(u"id", InMemoryVariant::String(u"item"));
    descriptor->SetProperty(u"feedUri", InMemoryVariant::String(u"https://feeds.example/f"));
    descriptors.push_back(descriptor);
  }
  InMemoryVariantPtr handler = InMemoryVariant::Object();
  handler->SetProperty(u"elements", Variant::CreateArray(descriptors));
  web_page->RegisterObject(u"pageHandler", handler);

  auto fire = [&](const char16* type, const char* tag, int screen_x = 0, int screen_y = 0) {
    XpcPtr<nsIDOMNode> node = FindXpcHostElement(page.get(), tag);
    XpcPtr<nsIDOMEventTarget> target = XpcQuery<nsIDOMEventTarget>(node.get());
    // The last two arguments, 5 and 7, are the mouse's position in the page. They stay fixed, so a
    // change in the screen position alone moves the computed origin.
    FireXpcHostMouseEvent(page.get(), type, target.get(), screen_x, screen_y, 5, 7);
  };
  // The button stands where the page is on the screen: the mouse's screen
  // position less its position in the page.
  fire(u"mouseover", "img", 5, 7);
  EXPECT_EQ(button.shows, 1);
  // The first event puts the page at (5 - 5, 7 - 7) = (0, 0) on the screen. The next puts it at
  // (405 - 5, 207 - 7) = (400, 200). Comparing the two rectangles cancels the item's own place in
  // the page, which the test need not know.
  const TSRect at_origin = button.last;
  fire(u"mouseover", "img", 405, 207);
  EXPECT_EQ(button.shows, 2);
  EXPECT_FLOAT_EQ(button.last.origin.x - at_origin.origin.x, 400);
  EXPECT_FLOAT_EQ(button.last.origin.y - at_origin.origin.y, 200);
  // Set back by one, so that the 2 expected below stands for exactly one more show.
  button.shows = 1;
  fire(u"mouseout", "img");
  // Fired before the queue runs, while the hide asked for by leaving the image is still waiting.
  // Entering the next item has to call it off, or the button would vanish under the mouse.
  fire(u"mouseover", "p");
  RunPending();
  EXPECT_EQ(button.shows, 2);
  EXPECT_EQ(button.hides, 0) << "the mouse went on to another item";
  // Leaving for good: the button goes once the queue runs.
  fire(u"mouseout", "p");
  // Nothing is hidden straight away, since at this point the mouse may still enter another item.
  EXPECT_EQ(button.hides, 0);
  RunPending();
  EXPECT_EQ(button.hides, 1);
  testing_support::RemovePreference(kHoverIconShowKey);
}

}  // namespace
}  // namespace tesselo
