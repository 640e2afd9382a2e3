// The page window: its five console lines, the load state from the page's
// result, the URLs it refuses, focus only when asked, and GLib run by the
// host's loop on the main thread alone.
#include "platform/linux/webkit/webkit_window.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/webkit/webkit_test_support.h"

namespace tesselo {
namespace {

using testing_support::StderrCapture;
using testing_support::WebKitLoopTest;

// Runs the page window against pages from a loopback server and checks what it prints, which load
// state it settles in and which URLs it turns down. A test makes a window whose load callback
// appends to settled_, gives it a URL, and turns the host's loop until a condition holds, with a
// time limit on the wait. The window is a local of the test body, so it is gone before the fixture
// drains and takes down the loop.
const char* const kWindowConsoleNames[] = {
    "didStartProvisionalLoadForFrame", "willPerformClientRedirectToURL",
    "didFinishDocumentLoadForFrame",   "didHandleOnloadEventsForFrame",
    "didFinishLoadForFrame",
};

// The console lines of the page window among whatever else was written.
std::vector<std::string> WindowConsoleLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    // Text without a closing newline still ends in a line. With npos left in place, end + 1 would
    // wrap to 0 and the scan would start over for ever.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    for (const char* name : kWindowConsoleNames) {
      // The whole line has to match, so a name inside a longer message, or one only half written
      // when the file was read, is not counted.
      if (line == name) lines.push_back(line);
    }
    begin = end + 1;
  }
  return lines;
}

class WebKitWindowTest : public WebKitLoopTest {
 protected:
  std::unique_ptr<WebKitWindow> MakeWindow() {
    auto window = WebKitWindow::Create(1024, 768);
    // A null window is only recorded here, because ASSERT_NE cannot return from a function with a
    // result; callers assert again before they use it.
    EXPECT_NE(window, nullptr);
    if (window) {
      window->set_load_callback(
          [this](WebKitWindow::LoadState state) { settled_.push_back(state); });
    }
    return window;
  }

  // Load states in the order reported, over all windows a test makes.
  std::vector<WebKitWindow::LoadState> settled_;
};

TEST_F(WebKitWindowTest, FiveConsoleLinesInOrderForARedirectedPage) {
  AddPage("/page", "<html><body>landed</body></html>");
  AddRedirect("/start", "/page");
  // Declared before the window, so it catches output from creation on and gives standard error
  // back only after the window is destroyed.
  StderrCapture capture;
  auto window = MakeWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->SetUrl(Url("/start")));
  // The file is read afresh at each check. Waiting for five or more, not exactly five, lets a
  // surplus line reach the comparison below and fail there.
  ASSERT_TRUE(RunUntil([&] { return WindowConsoleLines(capture.Text()).size() >= 5; }))
      << capture.Text();
  EXPECT_EQ(
      WindowConsoleLines(capture.Text()),
      (std::vector<std::string>{"didStartProvisionalLoadForFrame", "willPerformClientRedirectToURL",
                                "didFinishDocumentLoadForFrame", "didHandleOnloadEventsForFrame",
                                "didFinishLoadForFrame"}));
  EXPECT_EQ(window->load_state(), WebKitWindow::kLoaded);
  // The redirect is no result of its own: two requests, one kLoaded.
  EXPECT_EQ(settled_, (std::vector<WebKitWindow::LoadState>{WebKitWindow::kLoaded}));
}

TEST_F(WebKitWindowTest, ThePagesResultIsTheLoadState) {
  AddPage("/fine", "<html><body>fine</body></html>");
  // A port nothing listens on any more.
  int closed_port = 0;
  {
    LoopbackHttpServer gone([](const LoopbackHttpServer::Request&) {
      return LoopbackHttpServer::Response::NotFound();
    });
    ASSERT_TRUE(gone.Start());
    // The port is known only while the server has it, so it is read before Stop.
    closed_port = gone.port();
    gone.Stop();
  }
  struct Case {
    const char* name;
    std::string url;
    WebKitWindow::LoadState expected;
  };
  // The 404 case does get an answer from the server, yet counts as failed just like the refused
  // connection.
  const Case cases[] = {
      {"a page", Url("/fine"), WebKitWindow::kLoaded},
      {"a missing page (404)", Url("/missing"), WebKitWindow::kFailed},
      {"no server", "http://127.0.0.1:" + std::to_string(closed_port) + "/", WebKitWindow::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The wait below ends once settled_ has an entry, so one left from the case before would end
    // it too early.
    settled_.clear();
    auto window = MakeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->load_state(), WebKitWindow::kLoadNone);
    ASSERT_TRUE(window->SetUrl(c.url));
    ASSERT_TRUE(RunUntil([&] { return !settled_.empty(); }));
    EXPECT_EQ(window->load_state(), c.expected);
    EXPECT_EQ(settled_, (std::vector<WebKitWindow::LoadState>{c.expected}));
  }
}

TEST_F(WebKitWindowTest, APageThatNeverFinishesStaysLoadingAndGoesQuietly) {
  {
    LoopbackHttpServer::Response held;
    held.end = LoopbackHttpServer::Response::End::kHold;
    held.sendNothing = true;
    SetResponse("/endless", held);
  }
  auto window = MakeWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->SetUrl(Url("/endless")));
  ASSERT_TRUE(RunUntil([&] { return window->load_state() == WebKitWindow::kLoading; }));
  // The loading state alone does not show that the request went out; this makes sure the window is
  // dropped while the server holds it.
  ASSERT_TRUE(RunUntil([&] { return !server_->targets().empty(); }));
  EXPECT_TRUE(settled_.empty());
  window.reset();
  // A callback still queued by the dropped window would run here and show up in settled_.
  Drain();
  EXPECT_TRUE(settled_.empty()) << "a window gone tells nothing";
}

TEST_F(WebKitWindowTest, OnlyWebUrlsAreLoaded) {
  auto window = MakeWindow();
  ASSERT_NE(window, nullptr);
  for (const char* url :
       {"", "javascript:document.title='x'", "file:///etc/passwd", "data:text/html,<p>x</p>",
        "http://", "ftp://127.0.0.1/", "about:blank", "not a url", "HTTP//127.0.0.1/"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(window->SetUrl(url));
  }
  EXPECT_EQ(window->load_state(), WebKitWindow::kLoadNone);
  AddPage("/case", "<html></html>");
  std::string upper = Url("/case");
  upper.replace(0, 4, "HTTP");
  EXPECT_TRUE(window->SetUrl(upper)) << "the scheme is compared without case";
  ASSERT_TRUE(RunUntil([&] { return !settled_.empty(); }));
  EXPECT_EQ(window->load_state(), WebKitWindow::kLoaded);
}

TEST_F(WebKitWindowTest, FocusOnlyWhenAsked) {
  auto window = MakeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->HasFocus()) << "not focused at creation";
  window->SetFocused(true);
  EXPECT_TRUE(window->HasFocus());
  // GTK's own view of the focus has to agree with the window's.
  EXPECT_TRUE(gtk_widget_has_focus(window->view_widget()));
  window->SetFocused(false);
  EXPECT_FALSE(window->HasFocus());
  EXPECT_FALSE(gtk_widget_has_focus(window->view_widget()));
}

// GLib's own worker threads run private contexts of their own; what is
// checked is the default context, where GTK and WebKit put their sources:
// it is held by the main thread, no other thread can take it, and the
// page's callbacks run on the main thread.
TEST_F(WebKitWindowTest, OnlyTheMainThreadRunsTheDefaultContext) {
  AddPage("/page", "<html><body>page</body></html>");
  auto window = MakeWindow();
  ASSERT_NE(window, nullptr);
  std::vector<bool> on_main;
  // Takes the place of the callback from MakeWindow, so this test waits on on_main and not on
  // settled_.
  window->set_load_callback(
      [&](WebKitWindow::LoadState) { on_main.push_back(ThreadQueue::Main()->IsCurrentThread()); });
  const uint64_t dispatches_before = GlibMainContextMerge::Get()->dispatch_count();
  ASSERT_TRUE(window->SetUrl(Url("/page")));
  ASSERT_TRUE(RunUntil([&] { return !on_main.empty(); }));
  EXPECT_EQ(on_main, (std::vector<bool>{true}));
  EXPECT_GT(GlibMainContextMerge::Get()->dispatch_count(), dispatches_before);
  EXPECT_TRUE(g_main_context_is_owner(g_main_context_default()));
  // Starts as true, so the check passes only if the other thread really tried and was refused.
  bool taken_elsewhere = true;
  std::thread other([&] {
    taken_elsewhere = g_main_context_acquire(g_main_context_default());
    if (taken_elsewhere) g_main_context_release(g_main_context_default());
  });
  // The join comes before the read, so the thread's write to taken_elsewhere is complete.
  other.join();
  EXPECT_FALSE(taken_elsewhere);
}

}  // namespace
}  // namespace tesselo
