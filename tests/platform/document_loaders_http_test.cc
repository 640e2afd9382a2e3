// The document and style-sheet loaders fetching through real curl requests
// from a loopback server and from disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/dom_loader.h"
#include "core/foundation/gzip.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/foundation/xsl_transform.h"
#include "core/foundation/xslt_loader.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "support/loopback_http_server.h"
#include "support/patience.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using Response = LoopbackHttpServer::Response;
using Request = LoopbackHttpServer::Request;

using testing_support::kPatienceSeconds;
// The document behind most cases; ItemTexts turns it into "a;b;".
const std::string kFeed = "<rss><item>a</item><item>b</item></rss>";
const std::string kXslOpen =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>";

// Wraps templates in a complete style sheet; the opening tag binds the xsl prefix that the body
// uses.
std::string Sheet(const std::string& body) { return kXslOpen + body + "</xsl:stylesheet>"; }

// What one callback of the loader delivered. The tests expect status 1 once the document is
// parsed, 2 when the load is done, and 0 with a null document for a failure.
struct Report {
  uint32_t status;
  DomDocumentPtr document;
};

// The loader's context; it is dropped at the final report or when the loader
// is deleted.
class Context : public DomLoaderContext {
 public:
  // The flag belongs to the fixture and must outlive the context, whose destructor writes to it.
  explicit Context(std::atomic<bool>* dropped) : dropped_(dropped) {}
  ~Context() override { dropped_->store(true); }
  void ResumeLoading() override {}

 private:
  std::atomic<bool>* dropped_;
};

// Counts the loaded calls for LoadSheet, which runs the main loop until the count is 1.
class StyleSheetWaiter : public XsltLoader::XsltListener {
 public:
  void OnXsltLoaded(XsltLoader*) override {
    calls++;
    ThreadQueue::Main()->Post([] {});  // wakes the loop
  }
  std::atomic<int> calls{0};
};

class DocumentLoadersHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Serve is called for the server's requests while the test runs the main loop, which is why
    // the sheets it reads have a mutex.
    server_ = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return Serve(r); });
    ASSERT_TRUE(server_->Start());
    ASSERT_TRUE(temp_.ok());
    folder_ = temp_.path();
  }

  void TearDown() override {
    // Lets go of a response still held between its parts, as /slow.xml is when a test ends early,
    // before the server is stopped.
    server_->Continue();
    server_->Stop();
    loop_.RunOnce(0.0);  // Runs the deferred deletions.
    // A later server may get this one's port: its sheets are loaded afresh.
    XsltLoader::ForgetAllForTesting();
  }

  // Picks the answer by path. Anything that matches neither a fixed path nor an added sheet gets a
  // 404, which the tests of absent sheets rely on.
  Response Serve(const Request& r) {
    const std::string& path = r.target;
    if (path == "/feed.xml") return Response::Text(200, kFeed);
    if (path == "/missing.xml") return Response::Text(404, "<error/>");
    // Start of a chain of three redirects, /r1 to /r2 to /r3 to /feed.xml. The middle one gives an
    // absolute URL and the others only a path, so both forms are followed.
    if (path == "/r1") return Response::Redirect(302, "/r2");
    if (path == "/r2") return Response::Redirect(302, server_->Url("/r3"));
    if (path == "/r3") return Response::Redirect(302, "/feed.xml");
    if (path == "/slow.xml") {
      Response response;
      response.parts = {"<rss><item>a</item>", "<item>b</item></rss>"};
      // The second part goes out only after Continue. The first ends before the root element is
      // closed, so it is no complete document by itself.
      response.waitBetweenParts = true;
      return response;
    }
    if (path == "/chunked.xml") {
      Response response;
      // The cuts fall just before the text "a" and inside the closing tag "</item>", so the pieces
      // parse only when joined again.
      response.parts = {"<rss><item>", "a</item><item>b</it", "em></rss>"};
      response.chunked = true;
      return response;
    }
    if (path == "/gzip.xml") {
      std::string packed;
      GzipString(kFeed, &packed);
      Response response = Response::Text(200, packed);
      // The body is sent packed; this header is what tells the client to unpack it.
      response.headers = {{"Content-Encoding", "gzip"}};
      return response;
    }
    if (path.rfind("/charset/", 0) == 0) {
      // A feed in windows-1252 bytes without a declaration: only the
      // Content-Type tells its encoding. "/charset/<label>", "-" for none.
      const std::string label = path.substr(9);
      // In windows-1252 the bytes 93 and 94 are curly quotes and E9 is an accented e. The literal
      // is split after \x93 because a hex escape takes every hex digit that follows, and c, a and
      // f are hex digits.
      Response response = Response::Text(200,
                                         "<rss><item>\x93"
                                         "caf\xE9\x94</item></rss>");
      response.headers = {{"Content-Type", label == "-" ? "application/rss+xml"
                                                        : "application/rss+xml; charset=" + label}};
      return response;
    }
    // The connection closes before a single byte of a response.
    if (path == "/drop.xml") {
      Response response;
      response.sendNothing = true;
      response.end = Response::End::kClose;
      return response;
    }
    if (path == "/short.xml") {
      Response response = Response::Text(200, "<rss><item>a</item>");
      // Promises 1000 bytes while the body has 19, so the close comes in the middle of the
      // transfer.
      response.contentLength = 1000;
      response.end = Response::End::kClose;
      return response;
    }
    // Style sheets live in /xsl/<test>/, set by each test.
    std::lock_guard<std::mutex> lock(sheetsMutex_);
    for (const auto& [name, content] : sheets_) {
      // Only the last segment is compared: "/xsl/SomeTest/a.xsl" finds the sheet "a.xsl" whatever
      // the test's name is. Sheets don't mix between tests because sheets_ belongs to the fixture.
      // With two sheets of one name the first added wins.
      if (path.rfind("/xsl/", 0) == 0 && path.substr(path.rfind('/') + 1) == name) {
        return Response::Text(200, content);
      }
    }
    return Response::Text(404, "missing " + path);
  }

  string16 Url(const std::string& path) { return Utf8ToUtf16(server_->Url(path)); }

  // Writes into the temporary folder, replacing a file of that name, and returns its file URL. The
  // path goes into the URL without escaping.
  string16 WriteFile(const std::string& name, const std::string& content) {
    std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return Utf8ToUtf16("file://" + path.string());
  }

  void AddSheet(const std::string& name, const std::string& content) {
    std::lock_guard<std::mutex> lock(sheetsMutex_);
    sheets_.emplace_back(name, content);
  }

  // Each test's own sheet URLs: the style-sheet registry lives for the process.
  string16 SheetUrl(const std::string& name) {
    // The test's name becomes a folder of the URL, so a relative href such as 'a.xsl' resolves to
    // the same test's folder.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return Url("/xsl/" + std::string(info->name()) + "/" + name);
  }

  // Creates a loader without starting it; the caller calls Start and later Release. The fixture
  // keeps no reference to the context, so its destruction shows that the loader has let go of it.
  DomLoader* MakeLoader(const string16& url,
                        std::function<void(DomLoaderResults*)> hook = nullptr) {
    // One flag serves all loaders of a test, so the previous loader's context must be gone by now,
    // or its late drop would be taken for this loader's.
    dropped_ = false;
    return DomLoader::Create(
        url, 0,
        [this, hook](DomLoaderResults* results) {
          {
            // The lock covers only the storing. The hook runs after it is released, so a hook that
            // blocks doesn't block Reports() as well.
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back({results->status, results->document});
          }
          if (hook) hook(results);
        },
        0, std::make_shared<Context>(&dropped_));
  }

  std::vector<Report> Reports() {
    // Returns a copy, so the caller can examine it without holding the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

  // Runs the loop until the loader's final report and the tasks it left.
  void RunToFinalReport() {
    // A timeout leaves only this helper; the test goes on and fails on its own checks of the
    // reports.
    ASSERT_TRUE(loop_.RunUntil([&] { return dropped_.load(); }, kPatienceSeconds));
    loop_.RunOnce(0.0);
  }

  // Every report of a loader of `url`, run until it has been released and
  // freed.
  std::vector<Report> LoadToTheEnd(const string16& url) {
    // reports_ collects from every loader of the fixture, so the cases of a loop must start empty,
    // with no other loader still running.
    reports_.clear();
    DomLoader* loader = MakeLoader(url);
    loader->Start();
    RunToFinalReport();
    loader->Release();
    // Runs the deletion that Release left for the main loop, so the loader is gone before the next
    // case starts.
    loop_.RunOnce(0.0);
    return Reports();
  }

  std::shared_ptr<XsltLoader> LoadSheet(const string16& url) {
    std::shared_ptr<XsltLoader> loader = XsltLoader::Get(url);
    StyleSheetWaiter waiter;
    loader->AddListener(&waiter);
    // Waits for one call whether the sheet loads or fails; the callers check the outcome on the
    // returned loader.
    EXPECT_TRUE(loop_.RunUntil([&] { return waiter.calls.load() == 1; }, kPatienceSeconds));
    return loader;
  }

  // Joins the text of each child of the root, with ";" after each. A null document gives "(none)",
  // which differs from the empty string of a root without children.
  static std::string ItemTexts(const DomDocumentPtr& document) {
    if (!document) return "(none)";
    std::string texts;
    for (DomNodePtr item = document->GetDocumentElement()->GetFirstChildElement(); item;
         item = item->GetNextSiblingElement()) {
      texts += Utf16ToUtf8(item->GetTextContent()) + ";";
    }
    return texts;
  }

  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall factoryInstalled_{&factory_};
  MainLoopLinux loop_;
  // The mutex and sheets that Serve uses are declared below and destroyed before the server, so
  // TearDown has to stop it explicitly first.
  std::unique_ptr<LoopbackHttpServer> server_;
  testing_support::ScopedTempDir temp_{"document_loaders_http"};
  std::filesystem::path folder_;
  std::mutex sheetsMutex_;
  std::vector<std::pair<std::string, std::string>> sheets_;
  std::mutex mutex_;
  std::vector<Report> reports_;
  std::atomic<bool> dropped_{false};
};

TEST_F(DocumentLoadersHttpTest, GoodDocumentsGiveParsedThenDoneWithTheSameDocument) {
  struct Case {
    const char* name;
    string16 url;
  } cases[] = {
      {"plain", Url("/feed.xml")},
      {"redirect chain", Url("/r1")},
      {"chunked", Url("/chunked.xml")},
      {"gzip", Url("/gzip.xml")},
      {"file", WriteFile("feed.xml", kFeed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Report> reports = LoadToTheEnd(c.url);
    // Two reports even for the redirect chain: the hops in between are not reported.
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(1u, reports[0].status);
    EXPECT_EQ(2u, reports[1].status);
    // Compares the pointers: the done report hands over the document already parsed, not a second
    // one.
    EXPECT_EQ(reports[0].document, reports[1].document);
    EXPECT_EQ("a;b;", ItemTexts(reports[1].document));
  }
}

// The loader decodes a document that declares no encoding with the charset
// of the response's Content-Type; Latin-1 labels are windows-1252.
TEST_F(DocumentLoadersHttpTest, ContentTypeCharsetDecodesUndeclaredDocuments) {
  // All four rows expect the same text, as windows-1250 agrees with windows-1252 on these three
  // bytes. 93 becomes U+201C, in UTF-8 E2 80 9C; E9 becomes C3 A9; 94 becomes U+201D, E2 80 9D.
  // The final ";" comes from ItemTexts. Strict ISO-8859-1 would give control characters in place
  // of the quotes.
  struct Case {
    const char* path;
    std::string texts;
  } cases[] = {
      {"/charset/ISO-8859-1",
       "\xE2\x80\x9C"
       "caf\xC3\xA9\xE2\x80\x9D;"},
      {"/charset/latin1",
       "\xE2\x80\x9C"
       "caf\xC3\xA9\xE2\x80\x9D;"},
      {"/charset/windows-1250",
       "\xE2\x80\x9C"
       "caf\xC3\xA9\xE2\x80\x9D;"},
      // Without a charset, bytes that are not UTF-8 are read as windows-1252.
      {"/charset/-",
       "\xE2\x80\x9C"
       "caf\xC3\xA9\xE2\x80\x9D;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<Report> reports = LoadToTheEnd(Url(c.path));
    // Fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(c.texts, ItemTexts(reports.back().document));
  }
}

TEST_F(DocumentLoadersHttpTest, FailedFetchesGiveOneStatusZero) {
  // For the missing file, gone.xml is written but the URL has "-not-there" appended and so names a
  // file that was never made. The ftp case needs no server, as no request is expected for that
  // scheme.
  struct Case {
    const char* name;
    string16 url;
  } cases[] = {
      {"404", Url("/missing.xml")},
      {"dropped before a response", Url("/drop.xml")},
      {"dropped inside the body", Url("/short.xml")},
      {"missing file", WriteFile("gone.xml", "") + u"-not-there"},
      {"scheme without requests", u"ftp://127.0.0.1/feed.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Report> reports = LoadToTheEnd(c.url);
    // Exactly one report, so a body cut short must not produce a parsed report before the failure.
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(0u, reports[0].status);
    EXPECT_EQ(nullptr, reports[0].document);
  }
}

// A redirect that the engine refuses (a photo service's "unavailable"
// placeholder) still ends the load, as a failure.
TEST_F(DocumentLoadersHttpTest, RefusedRedirectGivesOneStatusZero) {
  // Refuses only the hop to /r3; /r1 to /r2 still goes through, so the refusal comes in the middle
  // of a chain.
  HttpRequest::SetRedirectVeto(
      [](const string16& url) { return Utf16ToUtf8(url).find("/r3") != std::string::npos; });
  std::vector<Report> reports = LoadToTheEnd(Url("/r1"));
  // The veto is static and would outlast this test. It is cleared before the checks because a
  // failing ASSERT returns at once.
  HttpRequest::SetRedirectVeto(nullptr);
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(0u, reports[0].status);
  EXPECT_EQ(nullptr, reports[0].document);
}

TEST_F(DocumentLoadersHttpTest, SlowResponseCompletesWhenTheRestArrives) {
  DomLoader* loader = MakeLoader(Url("/slow.xml"));
  loader->Start();
  // The server holds the rest back; the loader waits without reporting.
  ASSERT_TRUE(loop_.RunUntil([&] { return !server_->requests().empty(); }, kPatienceSeconds));
  // The request has reached the server but half of the body is still held back, so neither a
  // parsed nor a failed report may exist yet.
  EXPECT_TRUE(Reports().empty());
  server_->Continue();
  RunToFinalReport();
  std::vector<Report> reports = Reports();
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ(2u, reports[1].status);
  EXPECT_EQ("a;b;", ItemTexts(reports[1].document));
  // The deletion this leaves for the main loop is run by TearDown.
  loader->Release();
}

TEST_F(DocumentLoadersHttpTest, ReleaseWhileWaitingForTheResponseCancelsIt) {
  DomLoader* loader = MakeLoader(Url("/slow.xml"));
  loader->Start();
  // Waits until the server has the request, so that Release meets a transfer under way and not one
  // that has yet to begin.
  ASSERT_TRUE(loop_.RunUntil([&] { return !server_->requests().empty(); }, kPatienceSeconds));
  loader->Release();
  // The request is aborted: the server sees its client go.
  ASSERT_TRUE(loop_.RunUntil([&] { return dropped_.load(); }, kPatienceSeconds));
  // The server's side is still waiting between the parts. Letting it go on makes it finish with
  // the connection, which the next wait counts.
  server_->Continue();
  ASSERT_TRUE(
      loop_.RunUntil([&] { return server_->finished_connections() == 1; }, kPatienceSeconds));
  loop_.RunOnce(0.0);
  // A cancelled load ends silently, without even the status 0 of a failure.
  EXPECT_TRUE(Reports().empty());
}

// Holds the loader inside its parsed report, releases it from the main thread and then lets it go
// on. The hook has to run off the main thread, or its wait would stop the loop that is meant to
// open the gate.
TEST_F(DocumentLoadersHttpTest, ReleaseDuringTheParseGivesNoDoneReport) {
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool parsing = false, released = false;
  DomLoader* loader = MakeLoader(Url("/feed.xml"), [&](DomLoaderResults* results) {
    // Only the parsed report is held; any other passes straight through.
    if (results->status != 1) return;
    std::unique_lock<std::mutex> lock(gate_mutex);
    parsing = true;
    ThreadQueue::Main()->Post([] {});  // wakes the loop
    // Waiting gives up gate_mutex, which lets the main thread read the flag and later set
    // released. The condition also covers a wake-up without a notify.
    gate.wait(lock, [&] { return released; });
  });
  loader->Start();
  ASSERT_TRUE(loop_.RunUntil(
      [&] {
        std::lock_guard<std::mutex> lock(gate_mutex);
        return parsing;
      },
      kPatienceSeconds));
  // The loader is still blocked in the hook here, so this falls between the parsed and the done
  // report.
  loader->Release();
  {
    std::lock_guard<std::mutex> lock(gate_mutex);
    released = true;
    gate.notify_all();
  }
  // No done report is expected, so the end is recognised by the dropped context. An unwanted
  // second report would be in the list by then.
  RunToFinalReport();
  std::vector<Report> reports = Reports();
  // The parsed report was stored before the hook blocked, so it stays; only the one with status 2
  // must be missing.
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(1u, reports[0].status);
}

TEST_F(DocumentLoadersHttpTest, StyleSheetIncludesMergeInOrder) {
  // The included sheets hold two templates and one, so the merged order shows that every child is
  // taken over, at the place of its include.
  AddSheet("a.xsl", Sheet("<xsl:template name='a1'/><xsl:template name='a2'/>"));
  AddSheet("b.xsl", Sheet("<xsl:template name='b1'><b/></xsl:template>"));
  AddSheet("main.xsl", Sheet("<xsl:template name='m1'/><xsl:include href='a.xsl'/>"
                             "<xsl:template name='m2'/><xsl:include href='b.xsl'/>"
                             "<xsl:template match='/'><o><xsl:call-template name='b1'/></o>"
                             "</xsl:template>"));
  std::shared_ptr<XsltLoader> loader = LoadSheet(SheetUrl("main.xsl"));
  DomDocumentPtr document = loader->GetDocument();
  ASSERT_TRUE(document);
  std::string names;
  for (DomNodePtr child = document->GetDocumentElement()->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    names += Utf16ToUtf8(child->GetAttribute(u"name")) + ",";
  }
  // Each include is replaced by the templates of its sheet. The last template has a match but no
  // name and adds just a comma, hence the two at the end; an include element left behind would add
  // another.
  EXPECT_EQ("m1,a1,a2,m2,b1,,", names);
  XslTransform* transform = loader->GetTransform();
  ASSERT_TRUE(transform);
  // The input's content doesn't matter, as the template matches the root. It calls b1, so the
  // output proves that a template from an included sheet can be used.
  DomDocumentPtr input = DomDocument::ParseXml("<in/>", string16(), 0);
  DomDocumentPtr output = transform->Transform(input, {});
  ASSERT_TRUE(output);
  EXPECT_EQ("<o><b/></o>", Utf16ToUtf8(output->GetDocumentElement()->ToXml()));
}

TEST_F(DocumentLoadersHttpTest, FailedStyleSheetsLoadWithoutTransform) {
  // A well-formed sheet that exists on disk, so its include can't fail for a missing or broken
  // file, only because a sheet from the server names a file URL.
  const string16 secret = WriteFile("secret.xsl", Sheet("<xsl:template name='s'/>"));
  // No sheet called nowhere.xsl is added, so Serve answers its request with a 404. The same holds
  // for absent.xsl below.
  AddSheet("include404.xsl", Sheet("<xsl:include href='nowhere.xsl'/>"));
  AddSheet("includefile.xsl", Sheet("<xsl:include href='" + Utf16ToUtf8(secret) + "'/>"));
  struct Case {
    const char* name;
    string16 url;
  } cases[] = {
      {"404", SheetUrl("absent.xsl")},
      {"include of a 404", SheetUrl("include404.xsl")},
      {"remote sheet including a file", SheetUrl("includefile.xsl")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<XsltLoader> loader = LoadSheet(c.url);
    // Loaded means finished, not successful: it is true after a failure too, and the null document
    // and transform are what tell the two apart.
    EXPECT_TRUE(loader->IsLoaded());
    EXPECT_EQ(nullptr, loader->GetDocument());
    EXPECT_EQ(nullptr, loader->GetTransform());
  }
}

}  // namespace
}  // namespace tesselo
