// A fixture for tests that load bitmaps over HTTP: a loopback image server
// on an ephemeral port and a main loop to wait on. Paths:
//   /jpeg/<N>[...]     an N x N JPEG (status 200)
//   /status/<code>[...] a 20 x 20 PNG with that status
//   /slow/<name>       a 20 x 20 PNG sent once the gate opens
//   /truncated         half a PNG, then the connection closes
//   /garbage           bytes that are no image
#ifndef VISTRAMA_TESTS_RENDER_IMAGE_SERVER_FIXTURE_H_
#define VISTRAMA_TESTS_RENDER_IMAGE_SERVER_FIXTURE_H_

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/http_request.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/main_loop_linux.h"
#include "support/loopback_http_server.h"
#include "support/patience.h"
#include "support/test_images.h"

namespace tesselo {

// Serve waits on the gate while the test thread runs the loop, so the gate's flag and the count of
// waiting requests are touched only under mutex_. The handler captures this, and the mutex and
// condition variable are destroyed before server_, so TearDown has to stop the server while they
// still exist.
class ImageServerTest : public ::testing::Test {
 protected:
  using Response = LoopbackHttpServer::Response;
  using Request = LoopbackHttpServer::Request;

  void SetUp() override {
    BitmapManager::Create();
    // The counter is static and would otherwise carry over from the test before.
    creates_ = 0;
    server_ = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return Serve(r); });
    ASSERT_TRUE(server_->Start());
  }

  void TearDown() override {
    // Must come before Stop: a handler held at /slow/ returns only once the gate is open.
    OpenGate();
    server_->Stop();
    // Lets released requests and bitmaps go.
    loop_.RunUntil([] { return BitmapManager::Instance()->in_flight_count() == 0; },
                   testing_support::kPatienceSeconds);
    loop_.RunOnce(0.0);
  }

  // Counts the requests the engine makes.
  class CountingFactory : public HttpRequestFactory {
   public:
    HttpRequest* Create(const string16& method, const string16& url) override {
      // A nested class has no fixture object to reach, which is why the counter is a static
      // member.
      ++creates_;
      return HttpRequestCurl::Create(method, url);
    }
  };

  string16 Url(const std::string& path) const { return Utf8ToUtf16(server_->Url(path)); }

  bool RunUntil(const std::function<bool()>& done) {
    return loop_.RunUntil(done, testing_support::kPatienceSeconds);
  }
  bool WaitDone(const BitmapPtr& bitmap) {
    // Failure ends the wait as well as success, so the caller still has to look at the bitmap's
    // state.
    return RunUntil([&] { return bitmap->state() != Bitmap::kStateLoading; });
  }

  void OpenGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that a handler between testing the flag and falling asleep cannot miss
    // the wake-up. The gate is not shut again within a test.
    gateOpen_ = true;
    gate_.notify_all();
  }

  // Paths the server was asked for, in arrival order (query included).
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const Request& request : server_->requests()) targets.push_back(request.target);
    return targets;
  }
  int CountTarget(const std::string& prefix) const {
    int count = 0;
    // rfind with position 0 matches only at the start, and the comparison adds 0 or 1. The prefix
    // /jpeg/2 therefore counts /jpeg/21 and /jpeg/25 alike.
    for (const std::string& target : Targets()) count += target.rfind(prefix, 0) == 0;
    return count;
  }
  int SlowWaiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts the requests that have reached the gate so far; opening it does not lower the number.
    return slowWaiting_;
  }

  static test_images::Bytes SmallPng() {
    static const test_images::Bytes png = test_images::EncodePngArgb(
        test_images::Quadrants(20, 20, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF), 20, 20);
    return png;
  }
  static test_images::Bytes Jpeg(int side) {
    static std::mutex mutex;
    static std::map<int, test_images::Bytes> cache;
    // The cache is shared by all tests in the process and filled on first use of each side length.
    // The result is copied out before the lock is released, so callers hold no reference into the
    // map.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(side);
    if (it == cache.end()) {
      it = cache
               .emplace(side, test_images::EncodeJpeg(
                                  test_images::Quadrants(side, side, 0xFFFF0000, 0xFF00FF00,
                                                         0xFF0000FF, 0xFFFFFFFF),
                                  side, side))
               .first;
    }
    return it->second;
  }

  Response Serve(const Request& request) {
    Response response;
    const std::string& target = request.target;
    auto body = [](const test_images::Bytes& bytes) {
      return std::string(bytes.begin(), bytes.end());
    };
    if (target.rfind("/jpeg/", 0) == 0) {
      // Skips the six characters of /jpeg/. stoi stops at the first character that is not a digit,
      // so a query may follow the number.
      response.parts = {body(Jpeg(std::stoi(target.substr(6))))};
    } else if (target.rfind("/status/", 0) == 0) {
      // /status/404?a gives 404: the query only makes the URL distinct, so that cases can share a
      // status without sharing a URL.
      response.status = std::stoi(target.substr(8));
      // The body is a whole PNG whatever the status, so a load that fails here fails because of
      // the status and not the data.
      response.parts = {body(SmallPng())};
    } else if (target.rfind("/slow/", 0) == 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++slowWaiting_;
      // The wait gives up the mutex while it sleeps, which lets OpenGate and SlowWaiting take it.
      // If the gate is already open, the request passes straight through.
      gate_.wait(lock, [this] { return gateOpen_; });
      response.parts = {body(SmallPng())};
    } else if (target == "/truncated") {
      const std::string full = body(SmallPng());
      response.parts = {full.substr(0, full.size() / 2)};
      // Announces the full length although only half is sent, so the early close can be told from
      // a complete answer.
      response.contentLength = full.size();
      response.end = Response::End::kClose;
    } else if (target == "/garbage") {
      response.parts = {"this is not an image at all"};
    } else {
      response = Response::NotFound();
    }
    return response;
  }

  static inline std::atomic<int> creates_{0};
  CountingFactory factory_;
  // Declared after the factory it points to, so it is destroyed first. The decoder pair below
  // keeps the same order.
  HttpRequestFactory::ScopedInstall factoryInstalled_{&factory_};
  ImageDecoderLinux decoder_;
  ImageDecoder::ScopedInstall decoderInstalled_{&decoder_};
  MainLoopLinux loop_;
  std::unique_ptr<LoopbackHttpServer> server_;
  std::mutex mutex_;
  std::condition_variable gate_;
  bool gateOpen_ = false;
  int slowWaiting_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_RENDER_IMAGE_SERVER_FIXTURE_H_
