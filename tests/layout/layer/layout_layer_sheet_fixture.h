// What the layout layer tests that go through a real creation share: the
// layout request fixture (main loop, recorded HTTP requests, a resource folder
// with the item's sheet), a loopback image server, and an owner that records
// the links it is asked to open and the usage log.
//
// Image paths: /img/<name> a 20 x 20 PNG at once, /slow/<name> the same once
// the gate of that name opens. Text is drawn with the machine's fonts.
#ifndef VISTRAMA_TESTS_LAYOUT_LAYER_LAYOUT_LAYER_SHEET_FIXTURE_H_
#define VISTRAMA_TESTS_LAYOUT_LAYER_LAYOUT_LAYER_SHEET_FIXTURE_H_

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/layout/layer/layout_layer_owner.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/bitmap.h"
#include "core/render/glyph_font.h"
#include "core/render/stats_log.h"
#include "layout/layout_request_fixture.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/image_decoder_linux.h"
#include "support/patience.h"
#include "support/test_images.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo::testing_support {

// The wall controller as a layout layer sees it. OpenUrl only records.
class FakeLayoutOwner : public FakeToolkitOwner, public LayoutLayerOwner {
 public:
  void OpenUrl(const string16& url, const string16& item_guid, bool, int) override {
    opened.push_back(url);
    selectItems.push_back(item_guid);
  }
  StatsLog* GetStatsLog() const override { return log.get(); }
  std::shared_ptr<ContentItem> GetFirstSelectedItem() const override { return selected; }
  ToolkitOwner* GetMediaCellOwner() override { return this; }

  std::vector<string16> opened;
  std::vector<string16> selectItems;
  std::shared_ptr<ContentItem> selected;
};

class RecordingSharedStatsLog : public SharedStatsLog {
 public:
  void RecordFeatureUse(UsageFeature feature) override { features.push_back(feature); }
  std::vector<int> features;
};

// Every phase notified, and the transition chosen when each layout was
// ready.
class PhaseRecorder : public VsLayoutLayer::LayoutListener {
 public:
  void OnLayoutPhaseChanged(VsLayoutLayer* layer) override {
    phases.push_back(layer->phase());
    if (layer->phase() == VsLayoutLayer::kPhaseReady)
      transitions.push_back(layer->transition_duration());
  }
  void OnLayoutProgress(VsLayoutLayer*, float progress) override { progresses.push_back(progress); }
  void OnLayoutMediaLoaded(VsLayoutLayer*) override { ++mediaLoaded; }
  int Count(int phase) const {
    int count = 0;
    for (int seen : phases) count += seen == phase;
    return count;
  }
  std::vector<int> phases;
  std::vector<double> transitions;
  std::vector<float> progresses;
  int mediaLoaded = 0;
};

class LayoutLayerSheetTest : public vistrama_layout::LayoutRequestTest {
 protected:
  using Phase = VsLayoutLayer::Phase;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LayoutRequestTest::SetUp());
    BitmapManager::Create();
    InitTextRenderer();
    images_ = std::make_unique<LoopbackHttpServer>(
        [this](const LoopbackHttpServer::Request& request) { return ServeImage(request); });
    ASSERT_TRUE(images_->Start());
    feed_ = MakeFeed();
    MakeLayer();
  }

  void TearDown() override {
    layer_.reset();
    OpenAllGates();
    loop_.RunUntil([] { return BitmapManager::Instance()->in_flight_count() == 0; },
                   tesselo::testing_support::kPatienceSeconds);
    loop_.RunOnce(0.0);
    images_->Stop();
    LayoutRequestTest::TearDown();
  }

  void MakeLayer() {
    layer_ = std::make_unique<VsLayoutLayer>(&owner_, true);
    layer_->SetListener(&recorder_);
  }

  std::string ImageUrl(const std::string& path) const { return images_->Url(path); }

  // An item whose layout is the sheet body written as resource `name`;
  // the item's XML carries a title and image URLs: "pic" and "btn" at once,
  // "slow" and "slow2" behind the gates "first" and "second".
  ContentItemPtr SheetItem(const std::string& name, const std::string& body,
                           const std::string& title = "Harbour at dusk") {
    WriteResource(name, vistrama_layout::Sheet(body));
    const std::string xml = "<item><title>" + title + "</title><pic>" + ImageUrl("/img/pic") +
                            "</pic><slow>" + ImageUrl("/slow/first") + "</slow><slow2>" +
                            ImageUrl("/slow/second") + "</slow2><btn>" + ImageUrl("/img/btn") +
                            "</btn></item>";
    return MakeItem(feed_, xml, "resource:/" + name);
  }

  // Sets item, state and size and runs until the layout is shown.
  bool Show(const ContentItemPtr& item, int state = 2, TSSize size = TSSize{200, 200}) {
    layer_->SetItem(item);
    layer_->SetDisplayState(state);
    layer_->SetLayoutSize(size);
    return RunUntilIdle();
  }

  bool RunUntilPhase(Phase phase) {
    return loop_.RunUntil([&] { return layer_->phase() == phase; },
                          tesselo::testing_support::kPatienceSeconds);
  }
  bool RunUntilIdle() { return RunUntilPhase(VsLayoutLayer::kPhaseIdle); }

  // Lets every task already posted run.
  void Drain() {
    bool ran = false;
    tesselo::ThreadQueue::Main()->Post([&ran] { ran = true; });
    ASSERT_TRUE(loop_.RunUntil([&] { return ran; }, tesselo::testing_support::kPatienceSeconds));
  }

  int ImageRequests(const std::string& path) {
    int count = 0;
    for (const std::string& url : factory_.urls()) count += url == ImageUrl(path);
    return count;
  }

  void OpenGate(const std::string& name) {
    std::lock_guard<std::mutex> lock(gateMutex_);
    openGates_.insert(name);
    gate_.notify_all();
  }
  void OpenAllGates() {
    std::lock_guard<std::mutex> lock(gateMutex_);
    allOpen_ = true;
    gate_.notify_all();
  }

  testing_support::FakeLayoutOwner owner_;
  PhaseRecorder recorder_;
  ContentFeedPtr feed_;
  std::unique_ptr<VsLayoutLayer> layer_;
  ImageDecoderLinux decoder_;
  ImageDecoder::ScopedInstall decoderInstalled_{&decoder_};
  FontFilesFontconfig fontFiles_;
  FontFiles::ScopedInstall fontFilesInstalled_{&fontFiles_};

 private:
  LoopbackHttpServer::Response ServeImage(const LoopbackHttpServer::Request& request) {
    const std::string& target = request.target;
    if (target.rfind("/slow/", 0) == 0) {
      const std::string name = target.substr(6);
      std::unique_lock<std::mutex> lock(gateMutex_);
      gate_.wait(lock, [&] { return allOpen_ || openGates_.count(name) > 0; });
    } else if (target.rfind("/img/", 0) != 0) {
      return LoopbackHttpServer::Response::NotFound();
    }
    static const test_images::Bytes png = test_images::EncodePngArgb(
        test_images::Quadrants(20, 20, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF), 20, 20);
    LoopbackHttpServer::Response response;
    response.parts = {std::string(png.begin(), png.end())};
    return response;
  }

  std::unique_ptr<LoopbackHttpServer> images_;
  std::mutex gateMutex_;
  std::condition_variable gate_;
  std::set<std::string> openGates_;
  bool allOpen_ = false;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_LAYOUT_LAYER_LAYOUT_LAYER_SHEET_FIXTURE_H_
