// The wall over large feeds, on a wall window drawn into a recording window
// (no GL), items without pictures (their loads fail at once, no network):
//
// - WallFrame: one frame (Window::Tick) of a wall showing the same range of
//   a 100,000-item feed, against the same frame over a 1,000-item feed. The
//   per-frame passes visit the cells near the band and those holding a
//   layout, so the ratio stays near 1.
// - WallMemory: resident memory per item of the feed alone, and of the
//   wall's cells once it has scrolled from one end to the other, for 1,000,
//   10,000 and 100,000 items (counters in bytes per item).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "baseline.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/property_group.h"
#include "core/foundation/utf.h"
#include "core/render/window_factory.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_layer.h"
#include "foundation/main_queue_pump.h"
#include "render/fake_window.h"

namespace tesselo {
namespace {

// Lifts the feed's item cap, as no real feed may.
class BigFeed : public ContentFeed {
 public:
  BigFeed() : ContentFeed(kContentSourceRss, u"http://big.example.test/f") {
    maxItems_ = UINT64_MAX;
  }
  static std::shared_ptr<BigFeed> Make(int count) {
    auto feed = std::make_shared<BigFeed>();
    feed->Initialize();
    for (int i = 0; i < count; ++i) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = u"g" + Utf8ToUtf16(std::to_string(i));
      feed->items_.push_back(item);
    }
    feed->SetCompleteRange();
    return feed;
  }
};

class BenchWindows : public WindowFactory {
 public:
  std::unique_ptr<Window> Create(WindowOwner* owner, const WindowSpec& spec) override {
    auto window = std::make_unique<RecordingWindow>(owner);
    window->SetWindowMode(spec.displayMode);
    window->now = 1000.0;
    window->SetViewportSize(TSSize{1280, 800});
    return window;
  }
};

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// An open wall window; frames advance a stepped clock.
struct WallScene {
  WallScene() {
    EngineGlobals* globals = EngineGlobals::Instance();
    if (!globals->systemProperties) {
      globals->systemProperties = std::make_unique<InMemoryPropertyGroup>();
    }
    UIController::ResetFirstOpeningForTesting();
    controller = UIController::Create();
    controller->Open(nullptr);
    window = static_cast<RecordingWindow*>(controller->GetWindow());
    pump.Drain();
    wall = controller->GetMainLayer()->content_.GetWallLayer();
    Frame(0.0);
  }
  ~WallScene() {
    controller->GetFeedController()->ClearFeed();
    controller->Close();
    delete controller;
    pump.Drain();
  }
  void Frame(double dt) {
    window->now += dt;
    window->Tick();
    window->Render();
  }
  void Show(const ContentFeedPtr& feed) {
    controller->GetFeedController()->SetFeed(feed);
    Frame(0.0);
  }
  // The camera goes to `x` and rests there.
  void MoveTo(float x) {
    wall->set_scroll_target(TSPoint{wall->RubberBand(false, x), wall->scroll_target().y});
    for (int i = 0; i < 400; ++i) {
      Frame(0.05);
      if (!window->NeedsRedraw()) break;
    }
  }

  MainQueuePump pump;
  BenchWindows windows;
  WindowFactory::ScopedInstall install{&windows};
  UIController* controller = nullptr;
  RecordingWindow* window = nullptr;
  WallLayer* wall = nullptr;
};

void FrameOver(benchmark::State& state, int count) {
  WallScene scene;
  scene.Show(BigFeed::Make(count));
  // The same range in both feeds: around item 600.
  const float column = scene.wall->cell_size().w + WallLayer::kCellGap;
  scene.MoveTo(column * (600.0f / static_cast<float>(scene.wall->rows())));
  for (auto _ : state) scene.Frame(0.016);
  state.counters["cells"] = static_cast<double>(scene.wall->cells().size());
  state.counters["active"] = static_cast<double>(scene.wall->active_cells().size());
}

void BM_WallFrame100k(benchmark::State& state) { FrameOver(state, 100000); }
void BM_WallFrame1k(benchmark::State& state) { FrameOver(state, 1000); }

VISTRAMA_BENCHMARK_WITH_BASELINE("WallFrame", BM_WallFrame100k, "1,000 items", BM_WallFrame1k);

void BM_WallMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double feed_per_item = 0.0;
  double wall_per_item = 0.0;
  for (auto _ : state) {
    WallScene scene;
    const size_t before = ResidentBytes();
    auto feed = BigFeed::Make(count);
    const size_t with_feed = ResidentBytes();
    scene.Show(feed);
    // End to end: every cell passes through the load window once.
    const float end = scene.wall->wall_width() + scene.wall->wall_origin();
    for (float x = 0.0f; x <= end; x += 2000.0f) {
      scene.wall->set_scroll_target(
          TSPoint{scene.wall->RubberBand(false, x), scene.wall->scroll_target().y});
      scene.Frame(0.05);
      scene.Frame(0.05);
    }
    scene.MoveTo(end);
    const size_t with_wall = ResidentBytes();
    feed_per_item = static_cast<double>(with_feed - before) / count;
    wall_per_item = static_cast<double>(with_wall - with_feed) / count;
  }
  state.counters["feed_bytes_per_item"] = feed_per_item;
  state.counters["wall_bytes_per_item"] = wall_per_item;
}
BENCHMARK(BM_WallMemory)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesselo
