/*
 * Drives a document loader from the main thread and records what its callback reports. A fetched
 * body gives two reports: status 1 from the parsing thread, then a final one with 2 for a document
 * or 0 for none. A failed fetch gives a single report with status 0. The fixture swaps the fetch
 * step between file reads, fetches finished by hand and the real one. Tests pump the main queue to
 * let reports arrive, and release the loader themselves.
 */
#include "core/foundation/dom_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/document_fetcher.h"
#include "core/foundation/utf.h"
#include "file_fetcher_for_tests.h"
#include "main_queue_pump.h"
#include "support/held_worker_task.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

// Copy of one callback's results and the thread it came on. The document pointer is shared, so a
// recorded report keeps its document alive until the list is cleared.
struct Report {
  uint32_t status;
  uint32_t present;
  DomDocumentPtr document;
  bool onMainThread;
  uint64_t userValue;
};

// The loader keeps its context until its final report, and tells it when
// the loader is deleted before that. (A leaked loader fails the run under
// the leak checker.)
class Context : public DomLoaderContext {
 public:
  Context(std::atomic<bool>* gone, std::atomic<bool>* dropped) : gone_(gone), dropped_(dropped) {}
  // MakeLoader hands over the one shared pointer to this object, so the flag turns true when the
  // loader side has let go of its context.
  ~Context() override { dropped_->store(true); }
  void ResumeLoading() override { gone_->store(true); }

 private:
  std::atomic<bool>* gone_;
  std::atomic<bool>* dropped_;
};

// A fetch the test finishes by hand.
struct FakeFetches {
  struct Fetch : DocumentFetch {
    explicit Fetch(FakeFetches* owner) : owner(owner) {}
    // Counts fetches whose owner has dropped them, which is how a test sees that a fetch was
    // cancelled.
    ~Fetch() override { owner->destroyed++; }
    FakeFetches* owner;
  };
  // Completion callbacks in the order the fetches were started, kept until the test calls one.
  std::vector<std::pair<string16, FetchDone>> started;
  int destroyed = 0;
  bool refuse = false;
};

class DomLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    folder_ = temp_.path();
    SetDocumentFetcherForTesting(&FetchFileForTests);
  }
  // The override outlives a single test, and the fake one captures this fixture, so it has to be
  // taken out before the fixture is destroyed.
  void TearDown() override { SetDocumentFetcherForTesting(nullptr); }

  string16 WriteFile(const std::string& name, const std::string& content) {
    std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    // The path is not percent-encoded, so file names must avoid characters with a meaning in URLs,
    // such as % and #.
    return Utf8ToUtf16("file://" + path.string());
  }

  void UseFakeFetcher() {
    SetDocumentFetcherForTesting([this](const string16& url, FetchDone done) {
      std::unique_ptr<DocumentFetch> fetch;
      if (fakes_.refuse) return fetch;
      fakes_.started.emplace_back(url, std::move(done));
      fetch = std::make_unique<FakeFetches::Fetch>(&fakes_);
      return fetch;
    });
  }

  DomLoader* MakeLoader(const string16& url, int mode, uint64_t user_value = 0,
                        std::function<void(DomLoaderResults*)> hook = nullptr) {
    return DomLoader::Create(
        url, mode,
        [this, hook](DomLoaderResults* results) {
          {
            // Reports come from the parsing thread as well as the main thread, hence the lock
            // around the list.
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back({results->status, results->present, results->document,
                                pump_.IsMainThread(), results->userValue});
          }
          // Called after the lock is given up: a hook may block, and ReportCount needs the same
          // mutex.
          if (hook) hook(results);
        },
        user_value, std::make_shared<Context>(&gone_, &dropped_));
  }

  size_t ReportCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_.size();
  }

  MainQueuePump pump_;
  testing_support::ScopedTempDir temp_{"dom_loader_test"};
  std::filesystem::path folder_;
  FakeFetches fakes_;
  std::mutex mutex_;
  std::vector<Report> reports_;
  std::atomic<bool> gone_{false};
  std::atomic<bool> dropped_{false};
};

TEST_F(DomLoaderTest, GoodDocumentGivesParsedThenDoneWithTheSameDocument) {
  string16 url = WriteFile("feed.xml", "<rss>\n <item>a</item>\n</rss>");
  DomLoader* loader = MakeLoader(url, 0);
  loader->Start();
  ASSERT_TRUE(pump_.RunUntil([&] { return ReportCount() == 2; }));
  ASSERT_EQ(2u, reports_.size());
  EXPECT_EQ(1u, reports_[0].status);
  EXPECT_FALSE(reports_[0].onMainThread);
  EXPECT_EQ(2u, reports_[1].status);
  EXPECT_TRUE(reports_[1].onMainThread);
  for (const Report& report : reports_) {
    EXPECT_EQ(1u | 2u | 4u | 8u | 16u, report.present);
  }
  // Pointer equality: the final report hands over the document that was parsed, not a second parse
  // of it.
  EXPECT_EQ(reports_[0].document, reports_[1].document);
  EXPECT_TRUE(dropped_.load());  // final report
  // XML keeps blank text nodes.
  DomNodeList children;
  reports_[1].document->GetDocumentElement()->GetChildNodes(&children);
  EXPECT_EQ(3u, children.size());
  loader->Release();
  pump_.Drain();
  // Releasing after the final report must not add a third one.
  EXPECT_EQ(2u, ReportCount());
}

TEST_F(DomLoaderTest, FailedFetchesGiveOneStatusZero) {
  UseFakeFetcher();
  struct Case {
    const char* name;
    bool hasStatus;
    uint32_t status;
  } cases[] = {{"404", true, 404}, {"500", true, 500}, {"no status", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three cases share one fixture, so the lists are emptied to keep the counts below at one.
    reports_.clear();
    fakes_.started.clear();
    DomLoader* loader = MakeLoader(u"http://feeds.example.test/a", 0);
    loader->Start();
    // The fetch begins inside Start itself, so the queue need not be pumped first.
    ASSERT_EQ(1u, fakes_.started.size());
    FetchResponse response;
    response.hasStatus = c.hasStatus;
    response.status = c.status;
    // An error page still has a body. It must not reach the parser, or a report with status 1
    // would come first.
    std::string body = "<html>not found</html>";
    response.body.assign(body.begin(), body.end());
    fakes_.started[0].second(std::move(response));
    pump_.Drain();
    ASSERT_EQ(1u, reports_.size());
    EXPECT_EQ(0u, reports_[0].status);
    EXPECT_EQ(3u, reports_[0].present);
    EXPECT_EQ(nullptr, reports_[0].document);
    loader->Release();
    pump_.Drain();
  }
}

TEST_F(DomLoaderTest, NoRequestStillCompletes) {
  // The real fetch step, with no request factory installed.
  SetDocumentFetcherForTesting(nullptr);
  DomLoader* loader = MakeLoader(u"http://feeds.example.test/feed", 0, 7);
  loader->Start();
  ASSERT_TRUE(pump_.RunUntil([&] { return ReportCount() == 1; }));
  EXPECT_EQ(0u, reports_[0].status);
  // The loader was made with user value 7 and bit 32 is set; the failed fetches above, made with
  // value 0, expect just 1 and 2.
  EXPECT_EQ(1u | 2u | 32u, reports_[0].present);
  EXPECT_TRUE(dropped_.load());
  loader->Release();
  pump_.Drain();
  EXPECT_EQ(1u, ReportCount());
}

TEST_F(DomLoaderTest, UnparsableBodyGivesNullDocumentThenZero) {
  string16 url = WriteFile("bad.xml", "this is <not xml");
  DomLoader* loader = MakeLoader(url, 0);
  loader->Start();
  ASSERT_TRUE(pump_.RunUntil([&] { return ReportCount() == 2; }));
  // The file was fetched, so the parse step runs and reports its null document before the final 0.
  EXPECT_EQ(1u, reports_[0].status);
  EXPECT_EQ(nullptr, reports_[0].document);
  EXPECT_EQ(0u, reports_[1].status);
  EXPECT_EQ(0u, reports_[1].present & 8u);
  loader->Release();
  pump_.Drain();
}

TEST_F(DomLoaderTest, HtmlModeParsesSloppyPages) {
  string16 url = WriteFile("page.html", "<html><body>\n<IMG src=a><p><img src=b></body>");
  DomLoader* loader = MakeLoader(url, 0x101);
  loader->Start();
  ASSERT_TRUE(pump_.RunUntil([&] { return ReportCount() == 2; }));
  ASSERT_TRUE(reports_[1].document);
  DomNodeList images;
  reports_[1].document->GetElementsByTagName(u"img", &images);
  // Upper-case IMG, unquoted values and an unclosed p are not well-formed XML, so finding both
  // images under img shows that the HTML parser was used.
  EXPECT_EQ(2u, images.size());
  loader->Release();
  pump_.Drain();
}

TEST_F(DomLoaderTest, ReleaseDuringParseStopsReportsAndFreesAfterTheParse) {
  string16 url = WriteFile("feed.xml", "<rss><item/></rss>");
  // The hook captures these locals by reference, so it has to finish before the test returns.
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool parsing = false, released = false;
  DomLoader* loader = MakeLoader(url, 0, 0, [&](DomLoaderResults* results) {
    if (results->status != 1) return;
    std::unique_lock<std::mutex> lock(gate_mutex);
    parsing = true;
    ThreadQueue::Main()->Post([] {});  // wakes the pump
    // Stops the parsing thread inside its first report. The wait gives up gate_mutex while it
    // sleeps, which lets the pump condition below read parsing.
    gate.wait(lock, [&] { return released; });
  });
  loader->Start();
  ASSERT_TRUE(pump_.RunUntil([&] {
    std::lock_guard<std::mutex> lock(gate_mutex);
    return parsing;
  }));
  loader->Release();
  pump_.Drain();
  EXPECT_FALSE(gone_.load());  // never while the parse runs
  {
    std::lock_guard<std::mutex> lock(gate_mutex);
    released = true;
    gate.notify_all();
  }
  ASSERT_TRUE(pump_.RunUntil([&] { return dropped_.load(); }));
  // Gives a stray final report its chance to arrive; the count must stay at the one made before
  // the release.
  pump_.Drain();
  ASSERT_EQ(1u, ReportCount());
  EXPECT_EQ(1u, reports_[0].status);
}

TEST_F(DomLoaderTest, ReleaseBeforeTheResponseCancelsTheFetch) {
  UseFakeFetcher();
  DomLoader* loader = MakeLoader(u"http://feeds.example.test/a", 0);
  loader->Start();
  ASSERT_EQ(1u, fakes_.started.size());
  loader->Release();
  loader->Release();  // harmless
  pump_.Drain();
  EXPECT_TRUE(gone_.load());
  EXPECT_EQ(1, fakes_.destroyed);
  EXPECT_EQ(0u, ReportCount());
}

TEST_F(DomLoaderTest, CallbackKeepsTheUserValueItSets) {
  string16 url = WriteFile("feed.xml", "<rss/>");
  // The recorder copies the value before this hook runs, so the first report still shows 5, and
  // the 9 set here appears in the second.
  DomLoader* loader = MakeLoader(url, 0, 5, [](DomLoaderResults* results) {
    if (results->status == 1) results->userValue = 9;
  });
  loader->Start();
  ASSERT_TRUE(pump_.RunUntil([&] { return ReportCount() == 2; }));
  EXPECT_EQ(5u, reports_[0].userValue);
  EXPECT_EQ(9u, reports_[1].userValue);
  loader->Release();
  pump_.Drain();
}

// The parsing thread destroys its task after it posted the result. The
// document it hands over must then belong to the main thread alone: once the
// owner there has dropped it, it is gone, whatever the parsing thread does.
TEST_F(DomLoaderTest, ParsingThreadKeepsNoShareOfTheDocumentItHandsOver) {
  string16 url = WriteFile("feed.xml", "<rss><item/></rss>");
  // Holds the default id until the first report stores the real one. No running thread has the
  // default id, so no other worker matches the condition.
  auto parse_thread = std::make_shared<std::atomic<std::thread::id>>();
  HeldWorkerTask hold(
      [parse_thread] { return std::this_thread::get_id() == parse_thread->load(); });
  DomLoader* loader = MakeLoader(url, 0, 0, [parse_thread](DomLoaderResults* results) {
    if (results->status == 1) parse_thread->store(std::this_thread::get_id());
  });
  loader->Start();
  ASSERT_TRUE(pump_.RunUntil([&] { return ReportCount() == 2; }));
  // The parsing thread is now stopped with its task not yet destroyed, so a share of the document
  // left in that task would fail the last check.
  ASSERT_TRUE(hold.WaitUntilHeld());
  // A weak pointer watches the document without owning it. The recorded reports hold shares of
  // their own, which is why they are cleared before the check.
  std::weak_ptr<DomDocument> document = reports_[1].document;
  ASSERT_FALSE(document.expired());
  reports_.clear();
  loader->Release();
  pump_.Drain();
  EXPECT_TRUE(document.expired());
}

}  // namespace
}  // namespace tesselo
