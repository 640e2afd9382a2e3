// The viewer's work on big sources, in the viewer's own set-up (the engine
// started as the viewer starts it, a 1280 x 800 offscreen wall, libcurl from
// a loopback server), each figure next to its baseline from the same run:
//
// - FeedLoad/N: a Media RSS feed of N items (each a title, a link, a
//   thumbnail and a content; 338 bytes an item) asked for on a wall that
//   shows an empty feed, after a hundred items of another feed were shown
//   (what any feed costs whatever its length is not the big feed's). Figures: resident memory once
//   the wall has settled over the empty wall's, per item kept; the peak during the load over the
//   empty wall's, in sizes of the document; the longest main-queue task and
//   the longest frame while the feed loads and reaches the wall, and while
//   the wall then scrolls over it; the time from the request until every
//   visible cell shows its thumbnail, against libxml2 parsing the same bytes
//   alone plus 12 thumbnail loads alone (URLs of their own, so nothing is
//   cached). Resident memory only says something in a fresh process: run
//   one size a process (--benchmark_filter=FeedLoad/10000/).
// - FolderFill: a folder of large JPEGs (12 megapixels, drawn by the build)
//   until every visible thumbnail is on screen, against libjpeg-turbo
//   decoding the same visible files at the scale the wall asks for, one after
//   another; and the same baseline on as many threads as the engine decodes
//   on (FolderFill@parallel).
#include <libxml/parser.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "baseline.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "core/render/bitmap_decode.h"
#include "core/render/image_size.h"
#include "core/render/window_factory.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"
#include "host/gecko/engine_startup.h"
#include "host/viewer/viewer_wall.h"
#include "libxml2_baseline.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/main_loop_linux.h"
#include "platform/linux/window_factory_linux.h"
#include "platform/linux/window_offscreen.h"
#include "support/loopback_http_server.h"
#include "support/test_images.h"
#include "temp_folder.h"

namespace tesselo {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

size_t StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10);
  }
  return 0;
}
size_t ResidentBytes() { return StatusKb("VmRSS") * 1024; }
// Bytes in the heap's blocks in use.
size_t HeapBytes() { return mallinfo2().uordblks; }
size_t PeakResidentBytes() { return StatusKb("VmHWM") * 1024; }
// The peak from now on.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The longest main-queue task since the last Take.
std::atomic<double> g_longest_task{0.0};
void NoteTask(double seconds) {
  double seen = g_longest_task.load(std::memory_order_relaxed);
  while (seconds > seen && !g_longest_task.compare_exchange_weak(seen, seconds)) {
  }
}
double TakeLongestTask() { return g_longest_task.exchange(0.0); }

std::string MakeFeed(const std::string& base, int count) {
  std::string feed =
      "<?xml version='1.0' encoding='UTF-8'?>\n<rss version='2.0' "
      "xmlns:media='http://search.yahoo.com/mrss/'>\n<channel>\n<title>Big feed</title>\n<link>" +
      base + "/</link>\n";
  char item[1024];
  for (int i = 0; i < count; ++i) {
    std::snprintf(item, sizeof(item),
                  "<item>\n  <title>Photograph number %06d of the big feed, in colour</title>\n"
                  "  <link>%s/photos/page/%06d.html</link>\n"
                  "  <media:thumbnail url='%s/thumbs/%06d.jpg' width='256' height='171'/>\n"
                  "  <media:content url='%s/images/%06d.jpg' width='1600' height='1067' "
                  "type='image/jpeg'/>\n</item>\n",
                  i, base.c_str(), i, base.c_str(), i, base.c_str(), i);
    feed += item;
  }
  feed += "</channel>\n</rss>\n";
  return feed;
}

// The engine as the viewer starts it, with one wall window drawn offscreen
// on a stepped clock, frames paced as the headless viewer paces them.
class ViewerScene {
 public:
  static ViewerScene& Get() {
    static ViewerScene* scene = new ViewerScene();
    return *scene;
  }

  bool ready() const { return ready_; }
  UIController* controller() const { return controller_; }
  WallLayer* wall() const { return controller_->GetMainLayer()->content().GetWallLayer(); }

  // One pass of the viewer's headless loop; the frame's time is noted.
  void Frame() {
    loop_.RunOnce(!window_->NeedsRedraw() ? 1.0 / 60 : 0.0);
    window_->StepClock(1.0 / 60);
    const auto start = Clock::now();
    window_->Tick();
    if (window_->NeedsRedraw()) window_->Render();
    longestFrame_ = std::max(longestFrame_, Seconds(start));
  }
  double TakeLongestFrame() { return std::exchange(longestFrame_, 0.0); }

  // Frames until `done`, at most `seconds` of real time; false then.
  bool FramesUntil(const std::function<bool()>& done, double seconds = 120) {
    const auto start = Clock::now();
    while (!done()) {
      if (Seconds(start) > seconds) return false;
      Frame();
    }
    return true;
  }

  // Every cell in view shows a loaded or failed thumbnail.
  bool VisibleThumbnailsShown() const {
    const WallLayer* w = wall();
    const auto& cells = w->cells();
    const int end = std::min<int>(w->end_visible(), static_cast<int>(cells.size()));
    if (end <= w->first_visible()) return false;
    for (int i = std::max(0, w->first_visible()); i < end; ++i) {
      if (cells[i]->thumbnail() == nullptr) return false;
    }
    return true;
  }
  // As the viewer waits before it writes its picture.
  bool Settle() {
    int settled = 0;
    return FramesUntil([&] {
      settled = probe_->IsSettled() ? settled + 1 : 0;
      return settled >= 60;
    });
  }
  // The empty feed on the wall, settled.
  bool ShowEmpty() {
    controller_->GetFeedController()->SetFeed(ContentFeed::CreateEmpty());
    int quiet = 0;
    return FramesUntil([&] {
      quiet = window_->NeedsRedraw() ? 0 : quiet + 1;
      return quiet >= 30;
    });
  }

 private:
  ViewerScene() {
    home_ = std::make_unique<bench::TempFolder>("feed_load_bench");
    if (home_->path().empty()) return;
    setenv("HOME", home_->path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(name);
    InstallLinuxPlatform(kAllLinuxServices & ~kLinuxShortcuts);
    WindowFactory::Install(&offscreen_);
    SetResourceFolder(Utf8ToUtf16(VISTRAMA_RESOURCE_DIR));
    BitmapManager::SetResourcePathResolver(&ResolveInResourceFolder);
    if (!EnsureEngineInitialized(EngineGlobals::Instance())) return;
    controller_ = CreateController();
    const TSRect frame{{0, 0}, {1280, 800}};
    if (!controller_->Open(nullptr, &frame)) return;
    window_ = dynamic_cast<WindowOffscreen*>(controller_->GetWindow());
    if (window_ == nullptr) return;
    window_->UseSteppedClock();
    probe_ = std::make_unique<ViewerWallProbe>(controller_);
    ThreadQueue::SetTaskTimeObserverForTesting(&NoteTask);
    ready_ = ShowEmpty();
  }

  std::unique_ptr<bench::TempFolder> home_;
  MainLoopLinux loop_;
  WindowFactoryLinux offscreen_{std::string()};
  UIController* controller_ = nullptr;
  WindowOffscreen* window_ = nullptr;
  std::unique_ptr<ViewerWallProbe> probe_;
  double longestFrame_ = 0.0;
  bool ready_ = false;
};

// ---- Feed load ----

void BM_FeedLoad(benchmark::State& state) {
  ViewerScene& scene = ViewerScene::Get();
  if (!scene.ready()) {
    state.SkipWithError("no offscreen window, or the engine did not start");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  const test_images::Bytes jpeg = test_images::EncodeJpeg(
      test_images::Quadrants(256, 171, 0xFFD04030, 0xFF30A050, 0xFF3060D0, 0xFFE0C040), 256, 171);
  const std::string picture(jpeg.begin(), jpeg.end());
  std::string feed;
  LoopbackHttpServer server([&](const LoopbackHttpServer::Request& r) {
    if (r.target.rfind("/feed.rss", 0) == 0) return LoopbackHttpServer::Response::Text(200, feed);
    return LoopbackHttpServer::Response::Text(200, picture);
  });
  if (!server.Start()) {
    state.SkipWithError("no loopback server");
    return;
  }
  // A hundred items first, under another URL: what any feed costs whatever
  // its length (the layout sheet, fonts, the thumbnails of the load window
  // and their textures, the recycle pools) is then in the empty wall's figure
  // too, and the rest is what the items cost.
  feed = MakeFeed(server.Url("/warm"), 100);
  scene.controller()->GetFeedController()->SetFeed(
      CreateContentFeedFromUri(Utf8ToUtf16(server.Url("/feed.rss?warm"))));
  scene.Settle();
  feed = MakeFeed(server.Url(""), count);
  const string16 feed_url = Utf8ToUtf16(server.Url("/feed.rss"));

  for (auto _ : state) {
    if (!scene.ShowEmpty()) state.SkipWithError("the empty wall did not settle");
    const size_t empty = ResidentBytes();
    const size_t empty_heap = HeapBytes();
    ResetPeakResident();
    TakeLongestTask();
    scene.TakeLongestFrame();

    const auto start = Clock::now();
    scene.controller()->GetFeedController()->SetFeed(CreateContentFeedFromUri(feed_url));
    double first = -1;
    const bool shown = scene.FramesUntil([&] {
      if (first < 0 && scene.VisibleThumbnailsShown()) first = Seconds(start);
      return first >= 0;
    });
    const bool settled = shown && scene.Settle();
    const double load_task = TakeLongestTask();
    const double load_frame = scene.TakeLongestFrame();
    const size_t after = ResidentBytes();
    const size_t after_heap = HeapBytes();
    const size_t peak = PeakResidentBytes();
    const size_t kept = scene.controller()->GetFeedController()->GetFeed()->items().size();

    // Over the first 3,000 columns and back to the start.
    WallLayer* wall = scene.wall();
    const float end = std::min(wall->wall_width() + wall->wall_origin(), 3000.0f * 250.0f);
    for (float x = 0.0f; x <= end; x += 2000.0f) {
      wall->set_scroll_target(TSPoint{wall->RubberBand(false, x), wall->scroll_target().y});
      scene.Frame();
      scene.Frame();
    }
    wall->set_scroll_target(TSPoint{wall->RubberBand(false, 0.0f), wall->scroll_target().y});
    scene.Settle();
    const double scroll_task = TakeLongestTask();
    const double scroll_frame = scene.TakeLongestFrame();

    // Baselines: libxml2 alone on the same bytes, and 12 loads alone.
    const int options = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET |
                        XML_PARSE_NSCLEAN | XML_PARSE_NOXINCNODE | XML_PARSE_NOENT;
    const auto parse_start = Clock::now();
    xmlDocPtr doc =
        xmlReadMemory(feed.data(), static_cast<int>(feed.size()), nullptr, nullptr, options);
    const double parse = Seconds(parse_start);
    xmlFreeDoc(doc);
    std::vector<BitmapPtr> loads;
    const auto loads_start = Clock::now();
    for (int i = 0; i < 12; ++i) {
      const string16 url = Utf8ToUtf16(server.Url("/alone/" + std::to_string(state.iterations()) +
                                                  "/" + std::to_string(i) + ".jpg"));
      loads.push_back(Bitmap::Load(url, feed_url, GetMaxThumbnailSize(), Bitmap::kBitmapMipmaps));
    }
    scene.FramesUntil([&] {
      return std::all_of(loads.begin(), loads.end(),
                         [](const BitmapPtr& b) { return b->state() != Bitmap::kStateLoading; });
    });
    const double twelve = Seconds(loads_start);
    loads.clear();

    if (!settled) state.SkipWithError("the wall did not settle");
    state.counters["items_kept"] = static_cast<double>(kept);
    state.counters["doc_MB"] = static_cast<double>(feed.size()) / 1e6;
    state.counters["settled_over_empty_B_per_item"] =
        (static_cast<double>(after) - static_cast<double>(empty)) / std::max<size_t>(kept, 1);
    // Of that, what the heap's blocks in use hold (resident memory also
    // counts blocks freed on the way and not given back).
    state.counters["settled_heap_B_per_item"] =
        (static_cast<double>(after_heap) - static_cast<double>(empty_heap)) /
        std::max<size_t>(kept, 1);
    state.counters["peak_over_empty_in_docs"] =
        (static_cast<double>(peak) - static_cast<double>(empty)) / static_cast<double>(feed.size());
    state.counters["load_longest_task_ms"] = load_task * 1e3;
    state.counters["load_longest_frame_ms"] = load_frame * 1e3;
    state.counters["scroll_longest_task_ms"] = scroll_task * 1e3;
    state.counters["scroll_longest_frame_ms"] = scroll_frame * 1e3;
    state.counters["first_thumbs_ms"] = first * 1e3;
    state.counters["libxml2_ms"] = parse * 1e3;
    state.counters["12_loads_ms"] = twelve * 1e3;
    state.counters["first_thumbs_ratio"] = first / (parse + twelve);
  }
  scene.ShowEmpty();
}
VISTRAMA_BENCHMARK_FIGURES(BM_FeedLoad)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- Folder fill ----

constexpr int kLargePictures = 40;

std::string LargePicture(int i) {
  char name[32];
  std::snprintf(name, sizeof(name), "/large-%02d.jpg", i + 1);
  return VISTRAMA_LARGE_ART_DIR + std::string(name);
}

// A folder of its own for each showing (links to the large pictures), so
// that no picture comes from the bitmap cache.
class LinkedFolder {
 public:
  LinkedFolder() : folder_("folder_fill") {
    for (int i = 0; i < kLargePictures; ++i) {
      const std::string target = LargePicture(i);
      const std::string link = folder_.path() + target.substr(target.rfind('/'));
      if (symlink(target.c_str(), link.c_str()) != 0) ok_ = false;
    }
  }
  bool ok() const { return ok_ && !folder_.path().empty(); }
  string16 Url() const { return u"file://" + Utf8ToUtf16(folder_.path()); }

 private:
  bench::TempFolder folder_;
  bool ok_ = true;
};

// How many cells the wall shows at once for the folder.
int g_visible_pictures = 0;

// Shows a fresh folder and waits for every visible thumbnail.
bool FillOnce(ViewerScene& scene, int* visible) {
  LinkedFolder folder;
  if (!folder.ok()) return false;
  scene.controller()->GetFeedController()->SetFeed(
      CreateContentFeed(kContentSourceLocalFolder, folder.Url()));
  const bool shown = scene.FramesUntil([&] { return scene.VisibleThumbnailsShown(); });
  if (visible) *visible = scene.wall()->end_visible() - scene.wall()->first_visible();
  return shown;
}

void BM_FolderFill(benchmark::State& state) {
  ViewerScene& scene = ViewerScene::Get();
  if (!scene.ready()) {
    state.SkipWithError("no offscreen window, or the engine did not start");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    scene.ShowEmpty();
    state.ResumeTiming();
    if (!FillOnce(scene, &g_visible_pictures)) state.SkipWithError("the folder did not fill");
  }
  state.SetLabel(std::to_string(g_visible_pictures) + " visible");
  scene.ShowEmpty();
}

// libjpeg-turbo decoding one file at the scale the wall's thumbnail load
// uses: the smallest M/8 that still covers the thumbnail edge.
bool DecodeAtWallScale(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  if (bytes.empty()) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  const double edge = kThumbnailEdge;
  const double fit = std::min(edge / cinfo.image_width, edge / cinfo.image_height);
  unsigned scale = 1;
  while (scale < 8 && cinfo.image_width * scale < fit * cinfo.image_width * 8) ++scale;
  cinfo.scale_num = scale;
  cinfo.scale_denom = 8;
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  std::vector<unsigned char> row(static_cast<size_t>(cinfo.output_width) * 4);
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

int VisiblePictures(ViewerScene& scene) {
  if (g_visible_pictures == 0) {
    scene.ShowEmpty();
    FillOnce(scene, &g_visible_pictures);
    scene.ShowEmpty();
  }
  return std::clamp(g_visible_pictures, 1, kLargePictures);
}

void DecodeVisible(benchmark::State& state, int threads) {
  ViewerScene& scene = ViewerScene::Get();
  if (!scene.ready()) {
    state.SkipWithError("no offscreen window, or the engine did not start");
    return;
  }
  const int visible = VisiblePictures(scene);
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
      for (int i = next++; i < visible; i = next++) {
        if (!DecodeAtWallScale(LargePicture(i))) ok = false;
      }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    if (!ok) state.SkipWithError("a large picture did not decode");
  }
  state.SetLabel(std::to_string(visible) + " files, " + std::to_string(threads) + " threads");
}

void BM_FolderFillDecodeOneCore(benchmark::State& state) { DecodeVisible(state, 1); }
void BM_FolderFillDecodeParallel(benchmark::State& state) {
  DecodeVisible(state, BitmapManager::DecodeThreadCount());
}

VISTRAMA_BENCHMARK_WITH_BASELINE("FolderFill", BM_FolderFill, "libjpeg-turbo, one core",
                                 BM_FolderFillDecodeOneCore);
VISTRAMA_BENCHMARK_WITH_BASELINE("FolderFill (as many threads)", BM_FolderFill,
                                 "libjpeg-turbo, threads", BM_FolderFillDecodeParallel);

}  // namespace
}  // namespace tesselo
