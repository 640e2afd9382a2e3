// The engine library's redirect rule for its HTTP requests, run as the
// library runs them: curl's network thread answering on the browser's main
// loop through the library's dispatcher.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/foundation/http_request.h"
#include "core/foundation/utf.h"
#include "host/browserhost/xpc_host.h"
#include "host/gecko/main_thread_dispatcher_firefox.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "support/loopback_http_server.h"
#include "support/patience.h"

namespace tesselo {
namespace {

// Records the listener calls: states by number, "data" for bodies.
class VetoTestListener final : public HttpRequest::Listener {
 public:
  // The state is read from the request during the call, so the list keeps each change in the order
  // it was told.
  void OnHttpRequestStateChanged(HttpRequest* request) override {
    events.push_back(std::to_string(request->GetState()));
  }
  void OnHttpRequestDataReceived(HttpRequest*) override { events.push_back("data"); }
  // State 3 is the end of a request, whether it was completed or cancelled, so waiting for it
  // covers both outcomes.
  bool done() const { return !events.empty() && events.back() == "3"; }
  std::vector<std::string> events;
};

class RedirectVetoTest : public ::testing::Test {
 protected:
  RedirectVetoTest() : host_(&loop_) {
    loop_.RunOnce(0);
    dispatcher_ = std::make_unique<MainThreadDispatcherFirefox>();
    MainThreadDispatcher::Install(dispatcher_.get());
    // As the library's start-up sets it.
    HttpRequest::SetRedirectVeto(&ContentFeed::IsUnavailablePhotoUrl);
  }
  // The order matters. The server stops first, so its handler no longer reads the fixture; the
  // loop then gets a turn while the dispatcher is still there; and the dispatcher is uninstalled
  // before it is deleted, so no pointer to it is left installed.
  ~RedirectVetoTest() override {
    server_.Stop();
    loop_.RunOnce(0);
    HttpRequest::SetRedirectVeto(nullptr);
    MainThreadDispatcher::Uninstall(dispatcher_.get());
    dispatcher_.reset();
  }
  // Started here and not in the constructor, as ASSERT_TRUE returns from its function, which a
  // constructor does not allow.
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // The server under a name whose site is `site` ("photoshare.localhost"
  // is the loopback address too).
  std::string UrlOnSite(const std::string& site, const std::string& path) {
    // All the site names lead to the one test server, so a request for a placeholder would show in
    // its request count.
    return "http://" + site + ".localhost:" + std::to_string(server_.port()) + path;
  }

  MainLoopLinux loop_;
  XpcHost host_;
  std::unique_ptr<MainThreadDispatcherFirefox> dispatcher_;
  HttpRequestCurlFactory factory_;
  // Makes HttpRequest::Create give curl requests for as long as the fixture lives.
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  // Read by the server's handler, so it is declared before the server and outlives it.
  std::string redirectTarget_;
  // Only "/item" redirects. Any other path gets a 200, so a placeholder request that did go out
  // would succeed and be noticed.
  LoopbackHttpServer server_{[this](const LoopbackHttpServer::Request& request) {
    if (request.target == "/item")
      return LoopbackHttpServer::Response::Redirect(302, redirectTarget_);
    return LoopbackHttpServer::Response::Text(200, "placeholder");
  }};
};

TEST_F(RedirectVetoTest, APhotoServicesUnavailablePlaceholderIsNeverFetched) {
  struct Case {
    const char* name;
    std::string target;
    bool refused;
  };
  // A refusal needs both the service's site and the placeholder's path, compared without regard to
  // case. The last two cases each keep one of the two and change the other, and are followed.
  const Case cases[] = {
      {"photo service", UrlOnSite("photoshare", "/images/photo_unavailable.gif"), true},
      {"its image host, any case", UrlOnSite("www.PhotoShareImg", "/Images/Photo_Unavailable.GIF"),
       true},
      {"another site's placeholder", UrlOnSite("photos", "/images/photo_unavailable.gif"), false},
      {"the service's other images", UrlOnSite("photoshare", "/images/photo_1.gif"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the request starts, since the handler reads it when "/item" is asked for.
    redirectTarget_ = c.target;
    // The server keeps its list across cases, so each case counts from here: one more request if
    // the redirect is refused, two if it is followed.
    const size_t before = server_.requests().size();
    HttpRequest* request = HttpRequest::Create(u"GET", Utf8ToUtf16(server_.Url("/item")));
    ASSERT_NE(request, nullptr);
    VetoTestListener listener;
    request->SetListener(&listener);
    ASSERT_TRUE(request->Start());
    ASSERT_TRUE(loop_.RunUntil([&] { return listener.done(); }, testing_support::kPatienceSeconds));
    uint32_t status = 0;
    // A cancelled request has no status to give, so 0 stands for none in the checks below.
    if (!request->GetStatusCode(&status)) status = 0;
    string16 final_url;
    const bool has_final = request->GetFinalUrl(&final_url);
    if (c.refused) {
      // Cancelled: only the end is told, nothing of the placeholder.
      EXPECT_EQ(listener.events, std::vector<std::string>{"3"});
      EXPECT_EQ(status, 0u);
      EXPECT_FALSE(has_final);
      EXPECT_EQ(server_.requests().size(), before + 1) << "the placeholder was not asked for";
    } else {
      EXPECT_EQ(status, 200u);
      EXPECT_EQ(Utf16ToUtf8(final_url), c.target);
      EXPECT_EQ(server_.requests().size(), before + 2);
    }
    // The listener is a local of this loop pass, so it is detached before the reference to the
    // request is given up.
    request->SetListener(nullptr);
    request->Release();
    // Gives the loop a turn, so that work still posted for this request does not run into the next
    // case.
    loop_.RunOnce(0);
  }
}

}  // namespace
}  // namespace tesselo
