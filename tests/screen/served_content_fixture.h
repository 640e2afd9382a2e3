// What the screen tests share that serve style sheets and pictures to the
// wall controller from a loopback server: the services those loads need, the
// server with the loopback host trusted, and for the pixel tests an open
// controller drawn offscreen from the interface art the build drew.
#ifndef VISTRAMA_TESTS_SCREEN_SERVED_CONTENT_FIXTURE_H_
#define VISTRAMA_TESTS_SCREEN_SERVED_CONTENT_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "core/foundation/http_request.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/foundation/xslt_loader.h"
#include "core/render/bitmap.h"
#include "core/ui/screen/feed_controller.h"
#include "foundation/main_queue_pump.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/text_break_locator_icu.h"
#include "platform/linux/window_offscreen.h"
#include "screen/screen_test_support.h"
#include "support/loopback_http_server.h"
#include "support/process_atlas.h"

namespace tesselo::testing_support {

// ICU text breaking, curl requests and the image decoder installed, and the
// loopback server. A mixin for fixtures of their own base.
class ServedContent {
 protected:
  // In SetUp, before the controller is made: starts the server on `serve`,
  // makes the bitmap manager, trusts the loopback host and forgets the
  // style sheets loaded before.
  void StartServing(LoopbackHttpServer::Handler serve) {
    server_ = std::make_unique<LoopbackHttpServer>(std::move(serve));
    ASSERT_TRUE(server_->Start());
    BitmapManager::Create();
    SetTrustedHostsForTesting({u"vendor.test"}, {u"127.0.0.1"});
    XsltLoader::ForgetAllForTesting();
  }
  // In TearDown, once the controller is gone: lets the pictures in flight
  // end, stops the server and forgets the sheets and the trust. Nothing when
  // serving never started.
  void StopServing(MainQueuePump& pump) {
    if (server_ == nullptr) return;
    pump.RunUntil([] { return BitmapManager::Instance()->in_flight_count() == 0; });
    server_->Stop();
    XsltLoader::ForgetAllForTesting();
    ResetTrustedHostsForTesting();
  }

  TextBreakLocatorIcu icu_;
  TextBreakLocator::ScopedInstall installIcu_{&icu_};
  HttpRequestCurlFactory curl_;
  HttpRequestFactory::ScopedInstall installCurl_{&curl_};
  ImageDecoderLinux decoder_;
  ImageDecoder::ScopedInstall installDecoder_{&decoder_};
  std::unique_ptr<LoopbackHttpServer> server_;
};

// A controller with served content, opened on an offscreen window of the
// fixture's size with a stepped clock and the interface art the build drew
// (shadows, glow, progress bars). A test's SetUp skips without an EGL device
// (HasGl), starts serving, then calls OpenOffscreen.
class ServedPixelTest : public ControllerTest, protected ServedContent {
 protected:
  // Window pixels.
  ServedPixelTest(int width, int height) : width_(width), height_(height) {}

  void OpenOffscreen() {
    SetResourceFolder(Utf8ToUtf16(VISTRAMA_RESOURCE_DIR));
    BitmapManager::SetResourcePathResolver(&ResolveInResourceFolder);
    ASSERT_TRUE(processAtlas_.Load());
    ControllerTest::SetUp();
    const TSRect frame{{0, 0}, {static_cast<float>(width_), static_cast<float>(height_)}};
    ASSERT_TRUE(controller_->Open(nullptr, &frame));
    window_ = dynamic_cast<WindowOffscreen*>(controller_->GetWindow());
    ASSERT_NE(window_, nullptr);
    window_->UseSteppedClock();
    pump_.Drain();
  }
  void TearDown() override {
    if (controller_ != nullptr && controller_->GetWindow() != nullptr) {
      controller_->GetFeedController()->ClearFeed();
      controller_->Close();
    }
    ControllerTest::TearDown();
    StopServing(pump_);
    BitmapManager::SetResourcePathResolver(nullptr);
    SetResourceFolder(string16());
  }

  // One frame of a sixtieth of a second, drawn.
  void Frame() {
    window_->StepClock(1.0 / 60);
    window_->Tick();
    window_->Render();
  }
  // Frames with the main queue run between them until `done`.
  bool FramesUntil(const std::function<bool()>& done) {
    return pump_.StepUntil([this] { Frame(); }, done);
  }

  const int width_;
  const int height_;
  ScopedProcessAtlas processAtlas_;
  WindowOffscreen* window_ = nullptr;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_SCREEN_SERVED_CONTENT_FIXTURE_H_
