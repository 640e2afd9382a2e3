/*
 * Checks that a wrapper around the browser's own document tree reads that tree, keeps it alive,
 * and carries the script context of the window showing it. The first two tests build documents by
 * hand and try the wrapper and its lookup from a page directly. The others go through a fixture
 * that registers documents with the manager, which wraps them, and then binds contexts to them.
 * Binding is what moves a script context from the window into the page's wrapper, so these tests
 * bind first and read the wrapper afterwards. Records of removed pages go only as the main loop
 * turns, so tests and teardown run it by hand.
 */
#include "host/gecko/dom_document_firefox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "host/browserhost/xpc_dom_host.h"
#include "host/browserhost/xpc_host.h"
#include "host/gecko/tesselo_context.h"
#include "host/gecko/tesselo_manager.h"
#include "host/gecko/web_page.h"
#include "host/host_test_js_helper.h"
#include "platform/linux/main_loop_linux.h"

namespace tesselo {
namespace {

// The paragraph and the image touch with no whitespace between them, and there is one of each. The
// tests count one `img` and expect it as the next sibling element of `a`.
constexpr char kDocumentFirefoxPage[] =
    "<html><head></head><body><p id='a'>one</p><img src='b.jpg'></body></html>";

TEST(DomDocumentFirefoxTest, ReadsTheBrowserDocumentsTreeAndHoldsTheDocument) {
  MainLoopLinux loop;
  XpcHost host(&loop);
  EXPECT_EQ(DomDocumentFirefox::Create(nullptr), nullptr);
  XpcPtr<nsIDOMDocument> document =
      MakeXpcHostDocument(kDocumentFirefoxPage, "https://page.example/", true);
  ASSERT_TRUE(document);
  std::shared_ptr<DomDocumentFirefox> wrapper = DomDocumentFirefox::Create(document.get());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->document(), document.get());
  EXPECT_EQ(wrapper->script_context(), nullptr);
  DomNodePtr paragraph = wrapper->GetElementById(u"a");
  ASSERT_NE(paragraph, nullptr);
  EXPECT_EQ(paragraph->GetTextContent(), u"one");
  DomNodeList images;
  wrapper->GetElementsByTagName(u"img", &images);
  ASSERT_EQ(images.size(), 1u);
  // One wrapper per tree while it lives: nodes find their document by it.
  EXPECT_EQ(DomDocumentFirefox::Create(document.get()), wrapper);
  // A fresh document is needed here: the first tree already has a wrapper of this kind, which
  // Create would simply return. With a DomDocumentPosix holding the tree instead, Create answers
  // null rather than a second wrapper or one of the wrong type.
  XpcPtr<nsIDOMDocument> parsed = MakeXpcHostDocument("<html></html>", "https://p.example/", true);
  _xmlDoc* tree = nullptr;
  ASSERT_EQ(parsed->GetXmlDocument(&tree), NS_OK);
  std::shared_ptr<DomDocumentPosix> other_kind = DomDocumentPosix::Borrow(tree);
  EXPECT_EQ(DomDocumentFirefox::Create(parsed.get()), nullptr) << "wrapped by another kind";
  other_kind.reset();

  // A node kept after the page and the browser's own reference went keeps
  // the whole tree readable (AddressSanitizer would see it freed).
  document.reset();
  // From here the test holds the tree only through `paragraph` and the node in `images`, so the
  // reads below depend on what a node itself keeps alive.
  wrapper.reset();
  EXPECT_EQ(images[0]->GetAttribute(u"src"), u"b.jpg");
  EXPECT_EQ(paragraph->GetNextSiblingElement()->GetNodeName(), u"img");
  images.clear();
  paragraph.reset();
}

TEST(DomDocumentFirefoxTest, OnlyPagesOfBrowserDocumentsHaveOne) {
  MainLoopLinux loop;
  XpcHost host(&loop);
  EXPECT_EQ(DomDocumentFirefox::OfPage(nullptr), nullptr);
  WebPage bare(u"https://bare.example/", nullptr, nullptr);
  EXPECT_EQ(DomDocumentFirefox::OfPage(&bare), nullptr);
  // Unlike the check before, the page now has a document, but one of another kind. OfPage must
  // tell the kinds apart and not just test for presence.
  bare.SetDocument(DomDocument::ParseHtml("<html></html>", u"https://bare.example/", 0));
  EXPECT_EQ(DomDocumentFirefox::OfPage(&bare), nullptr) << "a document the engine parsed";
  XpcPtr<nsIDOMDocument> document =
      MakeXpcHostDocument(kDocumentFirefoxPage, "https://page.example/", true);
  WebPage page(u"https://page.example/", nullptr, nullptr);
  // The test keeps no reference to the wrapper, so the page's own is what the lookups below rely
  // on.
  page.SetDocument(DomDocumentFirefox::Create(document.get()));
  ASSERT_NE(DomDocumentFirefox::OfPage(&page), nullptr);
  EXPECT_EQ(DomDocumentFirefox::OfPage(&page)->document(), document.get());
}

// Pages the manager registered, shown in windows of their own.
class DocumentBindingTest : public ::testing::Test {
 protected:
  // The loop is declared before the host because the host takes its address; destruction runs in
  // reverse, so the loop outlives the host, the manager and the documents. The helper service is
  // registered before the manager is constructed and withdrawn last in the destructor.
  DocumentBindingTest() : host_(&loop_) {
    host_.RegisterService(
        kJsHelperContract,
        static_cast<IJsHelper*>(XpcMake<testing_support::HostTestJsHelper>().get()));
    EXPECT_EQ(TesseloManager::Construct(nullptr, ITesseloManager::kIID, manager_.ReceiveVoid()),
              NS_OK);
  }
  // Pages are removed while `registered_` still holds their documents. The loop then turns four
  // times without waiting, so that records left pending by the removal go before the helper
  // service is withdrawn.
  ~DocumentBindingTest() override {
    for (auto& document : registered_) manager_->RemovePage(document.get());
    for (int pass = 0; pass < 4; ++pass) loop_.RunOnce(0);
    host_.RegisterService(kJsHelperContract, nullptr);
  }

  // A document at `url`, shown in `window` when given, registered when
  // asked.
  XpcPtr<nsIDOMDocument> Page(const std::string& url, XpcHostWindow* window, bool registered) {
    XpcPtr<nsIDOMDocument> document = MakeXpcHostDocument(kDocumentFirefoxPage, url, true);
    if (window != nullptr) window->SetDocument(document.get());
    if (registered) {
      EXPECT_EQ(manager_->AddPage(window, document.get()), NS_OK);
      // Keeps the document alive past the test body, whose locals are gone by the time the
      // fixture's destructor passes the raw pointer to RemovePage.
      registered_.push_back(document);
    }
    return document;
  }

  // Makes a new context and binds it to `document`, which may be null. The caller owns the result;
  // dropping it at once releases the binding context, yet a registered page keeps the script
  // context it was given.
  static XpcPtr<ITesseloContext> BoundTo(nsIDOMDocument* document) {
    XpcPtr<ITesseloContext> context;
    EXPECT_EQ(TesseloContext::Construct(nullptr, ITesseloContext::kIID, context.ReceiveVoid()),
              NS_OK);
    EXPECT_EQ(context->SetDocument(document), NS_OK);
    return context;
  }

  // Null for a document that was never registered, so callers can use it to check for absence too.
  // The pointer is borrowed from the page and must not be used once the page's record has gone.
  static DomDocumentFirefox* PageDocument(nsIDOMDocument* document) {
    return DomDocumentFirefox::OfPage(TesseloManager::FindPage(document));
  }

  MainLoopLinux loop_;
  XpcHost host_;
  XpcPtr<ITesseloManager> manager_;
  std::vector<XpcPtr<nsIDOMDocument>> registered_;
};

TEST_F(DocumentBindingTest, APageAddedAgainBeforeItsOldRecordGoesKeepsItsDocument) {
  XpcPtr<XpcHostWindow> window = XpcMake<XpcHostWindow>();
  XpcPtr<nsIDOMDocument> document = Page("https://again.example/", window.get(), true);
  BoundTo(document.get());
  // No loop turn may come between removing and adding: the point is that the old record is still
  // pending when the new one is made for the same document.
  ASSERT_EQ(manager_->RemovePage(document.get()), NS_OK);
  ASSERT_EQ(manager_->AddPage(window.get(), document.get()), NS_OK);
  WebPage* page = TesseloManager::FindPage(document.get());
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->document(), nullptr) << "the old record still holds the tree's wrapper";
  // The old record goes; the page still reads its tree and keeps its
  // context.
  for (int pass = 0; pass < 4; ++pass) loop_.RunOnce(0);
  // Finding the same record shows that the old one's departure did not take the new entry for this
  // document with it.
  ASSERT_EQ(TesseloManager::FindPage(document.get()), page);
  DomNodeList images;
  page->document()->GetElementsByTagName(u"img", &images);
  EXPECT_EQ(images.size(), 1u);
  // The binding happened before the removal and its context was dropped at once, so the script
  // context seen here was carried over to the new record without a second bind.
  EXPECT_EQ(PageDocument(document.get())->script_context(), window->script_context());
}

TEST_F(DocumentBindingTest, ABoundContextStoresItsWindowsScriptContextInThePagesDocument) {
  XpcPtr<XpcHostWindow> window = XpcMake<XpcHostWindow>();
  XpcPtr<nsIDOMDocument> document = Page("https://bound.example/", window.get(), true);
  DomDocumentFirefox* page_document = PageDocument(document.get());
  ASSERT_NE(page_document, nullptr) << "the manager wraps every page's document";
  EXPECT_EQ(page_document->document(), document.get());
  EXPECT_EQ(page_document->script_context(), nullptr) << "nothing bound yet";

  XpcPtr<ITesseloContext> context = BoundTo(document.get());
  // The cast holds because BoundTo gets the object from TesseloContext::Construct.
  EXPECT_EQ(static_cast<TesseloContext*>(context.get())->script_context(),
            window->script_context());
  EXPECT_EQ(page_document->script_context(), window->script_context());
  // The page keeps its context after the binding context and the window let
  // go of it.
  context.reset();
  // Only the link from window to document is cut. The window object itself stays, so its script
  // context can still be compared with the page's.
  window->SetDocument(nullptr);
  EXPECT_EQ(page_document->script_context(), window->script_context());
}

TEST_F(DocumentBindingTest, EachPageKeepsItsOwnContextAndUnregisteredDocumentsChangeNone) {
  XpcPtr<XpcHostWindow> first_window = XpcMake<XpcHostWindow>();
  XpcPtr<XpcHostWindow> second_window = XpcMake<XpcHostWindow>();
  XpcPtr<nsIDOMDocument> first = Page("https://first.example/", first_window.get(), true);
  XpcPtr<nsIDOMDocument> second = Page("https://second.example/", second_window.get(), true);
  XpcPtr<XpcHostWindow> loose_window = XpcMake<XpcHostWindow>();
  XpcPtr<nsIDOMDocument> loose = Page("https://loose.example/", loose_window.get(), false);
  // Registered but shown nowhere: the page has a wrapper, while there is no window to take a
  // script context from. `loose` is the opposite, with a window but no page.
  XpcPtr<nsIDOMDocument> viewless = Page("https://viewless.example/", nullptr, true);

  // The pointers are borrowed from the documents and windows above, which outlive the table.
  struct Case {
    const char* name;
    nsIDOMDocument* bound;
    XpcScriptContext* context;
  };
  const Case cases[] = {
      {"first page", first.get(), first_window->script_context()},
      {"second page", second.get(), second_window->script_context()},
      {"unregistered document", loose.get(), loose_window->script_context()},
      {"document without a window", viewless.get(), nullptr},
      {"no document", nullptr, nullptr},
  };
  // Keeps all five bindings alive together, and lets the first be bound again at the end.
  std::vector<XpcPtr<ITesseloContext>> contexts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    contexts.push_back(BoundTo(c.bound));
    EXPECT_EQ(static_cast<TesseloContext*>(contexts.back().get())->script_context(), c.context);
  }
  // Checked after every case has been bound, so a later binding that overwrote an earlier page's
  // context would show here. For example, binding `loose` must leave the contexts of `first` and
  // `second` as they were.
  EXPECT_EQ(PageDocument(first.get())->script_context(), first_window->script_context());
  EXPECT_EQ(PageDocument(second.get())->script_context(), second_window->script_context());
  EXPECT_EQ(PageDocument(viewless.get())->script_context(), nullptr);
  EXPECT_EQ(PageDocument(loose.get()), nullptr);

  // The same context rebound to another page leaves the first page's.
  ASSERT_EQ(contexts[0]->SetDocument(second.get()), NS_OK);
  // The context moved from `first` to `second`, but a page's script context is not cleared when
  // its binder leaves, so `first` still has that of `first_window`.
  EXPECT_EQ(PageDocument(first.get())->script_context(), first_window->script_context());
}

}  // namespace
}  // namespace tesselo
