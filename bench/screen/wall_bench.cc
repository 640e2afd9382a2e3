// The wall over large feeds, on a wall window drawn into a recording window
// (no GL), items without pictures (their loads fail at once, no network):
//
// - WallFrame: one frame (Window::Tick) of a wall showing the same range of
//   a 100,000-item feed, against the same frame over a 1,000-item feed. The
//   per-frame passes visit the cells near the band and those holding a
//   layout, so the ratio stays near 1.
// - WallMemory: resident memory per item of the feed alone, and of the
//   wall's cells once it has scrolled from one end to the other, for 1,000,
//   10,000 and 100,000 items (counters in bytes per item), the main queue
//   run between frames as the application's loop runs it. Resident memory
//   only grows in a process whose heap is fresh: run it on its own
//   (--benchmark_filter=WallMemory), best one size per process
//   (--benchmark_filter=BM_WallMemory/10000/); after other runs the figures
//   fall into memory freed before.
// - WallDraw: about 500 visible cells (ten rows, the camera pulled back)
//   with their thumbnails and layouts, drawn by the wall into a 1280x800
//   offscreen window, against raw OpenGL drawing the same thumbnail
//   textures and shadow pieces with each cell's matrix in the same context.
//   Thumbnails and the layout sheet come from a loopback server. The heap
//   keeps freed memory from then on: run WallMemory on its own.
#include <GL/glew.h>
#include <malloc.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <vector>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "baseline.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/http_request.h"
#include "core/foundation/property_group.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/foundation/xslt_loader.h"
#include "core/layout/create_layout_request.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/bitmap.h"
#include "core/render/mip_textures.h"
#include "core/render/ui_part.h"
#include "core/render/window_factory.h"
#include "core/render/window_gl.h"
#include "core/ui/cell_frames.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"
#include "core/ui/uiparts/uiparts.h"
#include "foundation/main_queue_pump.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/text_break_locator_icu.h"
#include "platform/linux/window_factory_linux.h"
#include "platform/linux/window_offscreen.h"
#include "render/fake_window.h"
#include "support/loopback_http_server.h"
#include "support/test_images.h"

namespace tesselo {
namespace {

// Lifts the feed's item cap, as no real feed may.
class BigFeed : public ContentFeed {
 public:
  BigFeed() : ContentFeed(kContentSourceRss, u"http://big.example.test/f") {
    maxItems_ = UINT64_MAX;
  }
  // With `thumbnail` (the item's index appended to it) when not empty.
  static std::shared_ptr<BigFeed> Make(int count, const std::string& thumbnail = "") {
    auto feed = std::make_shared<BigFeed>();
    feed->Initialize();
    for (int i = 0; i < count; ++i) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = u"g" + Utf8ToUtf16(std::to_string(i));
      if (!thumbnail.empty()) {
        MediaResource picture;
        picture.url = Utf8ToUtf16(thumbnail + std::to_string(i));
        item->thumbnails_.push_back(picture);
        // What a layout is made from, as a parsed feed keeps it.
        item->mediaRssXml_ = item->ToMediaRss(string16(), string16());
      }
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

// Bytes in the heap's blocks in use.
size_t HeapBytes() { return mallinfo2().uordblks; }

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
    wall = controller->GetMainLayer()->content().GetWallLayer();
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
    if (asApplication) {
      pump.Drain();
      window->ForgetRecords();
    }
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

  // Between frames the main queue runs, as the application's loop runs it,
  // and the recording window forgets what it drew (a real window keeps
  // nothing of a frame): what is left is what the wall keeps.
  bool asApplication = false;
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
  for (auto _ : state) {
    scene.Frame(0.016);
    scene.window->ForgetRecords();
  }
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
  double wall_heap_per_item = 0.0;
  for (auto _ : state) {
    WallScene scene;
    scene.asApplication = true;
    const size_t before = ResidentBytes();
    auto feed = BigFeed::Make(count);
    const size_t with_feed = ResidentBytes();
    const size_t heap_with_feed = HeapBytes();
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
    wall_heap_per_item = (static_cast<double>(HeapBytes()) - heap_with_feed) / count;
  }
  state.counters["feed_bytes_per_item"] = feed_per_item;
  state.counters["wall_bytes_per_item"] = wall_per_item;
  // Of the wall's share, what its heap blocks hold at the end (resident
  // memory also counts blocks freed on the way and not given back).
  state.counters["wall_heap_bytes_per_item"] = wall_heap_per_item;
  // The part of the wall's share that one cell object takes by itself.
  state.counters["cell_object_bytes"] = static_cast<double>(sizeof(WallCell));
}
VISTRAMA_BENCHMARK_FIGURES(BM_WallMemory)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- Drawing ----

constexpr int kDrawWidth = 1280;
constexpr int kDrawHeight = 800;
constexpr int kDrawRows = 10;
constexpr int kDrawCells = 500;
constexpr int kDrawItems = 800;

string16 ResolveInResources(const string16& name) { return GetResourceFolder() + u"/" + name; }

// A wall of kDrawRows rows on an offscreen window, its camera pulled back
// until kDrawCells cells are in view, every visible cell with its thumbnail
// and a finished layout.
struct DrawScene {
  DrawScene() {
    if (!EglHeadlessContext::IsDeviceAvailable()) return;
    // The software renderer allocates and frees its frame's binning memory
    // every frame. With the allocator's own thresholds, which move with what
    // was freed before, that memory is at times given back to the system and
    // faulted in again each frame, and either side of the pair becomes many
    // times slower for whole rounds. Fixed thresholds keep it in the heap.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    std::ifstream in(VISTRAMA_SOURCE_RESOURCE_DIR "/default.xslt", std::ios::binary);
    sheet.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const test_images::Bytes png = test_images::EncodePngArgb(
        test_images::Quadrants(96, 72, 0xFFD04030, 0xFF30A050, 0xFF3060D0, 0xFFE0C040), 96, 72);
    picture.assign(png.begin(), png.end());
    server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& r) {
      if (r.target == "/default.xslt") return LoopbackHttpServer::Response::Text(200, sheet);
      if (r.target.rfind("/img/", 0) == 0) return LoopbackHttpServer::Response::Text(200, picture);
      return LoopbackHttpServer::Response::NotFound();
    });
    if (!server->Start()) return;
    BitmapManager::Create();
    SetTrustedHostsForTesting({u"vendor.test"}, {u"127.0.0.1"});
    SetResourceFolder(Utf8ToUtf16(VISTRAMA_RESOURCE_DIR));
    BitmapManager::SetResourcePathResolver(&ResolveInResources);
    if (!UIParts::Instance()->Load()) return;
    vistrama_layout::SetDefaultStyleSheetUrlForTesting(Utf8ToUtf16(server->Url("/default.xslt")));
    EngineGlobals* globals = EngineGlobals::Instance();
    if (!globals->systemProperties) {
      globals->systemProperties = std::make_unique<InMemoryPropertyGroup>();
    }
    UIController::ResetFirstOpeningForTesting();
    controller = UIController::Create();
    const TSRect frame{{0, 0}, {kDrawWidth, kDrawHeight}};
    if (!controller->Open(nullptr, &frame)) return;
    window = dynamic_cast<WindowOffscreen*>(controller->GetWindow());
    if (window == nullptr) return;
    window->UseSteppedClock();
    pump.Drain();
    ContentLayer& content = controller->GetMainLayer()->content();
    wall = content.GetWallLayer();
    // The wall at once, without the switch's animation.
    content.SetDisplay(wall);
    wall->SetRows(kDrawRows);
    controller->GetFeedController()->SetFeed(BigFeed::Make(kDrawItems, server->Url("/img/")));
    // Pulled back step by step (the wall keeps the zoom within its bounds)
    // until enough cells are in view.
    for (int step = 0; step < 200 && Visible() < kDrawCells; ++step) {
      wall->camera().set_zoom(wall->camera().zoom() * 1.05f);
      Frames([] { return true; });
    }
    ready = Frames([this] { return AtRest(); });
  }

  int Visible() const { return wall->end_visible() - wall->first_visible(); }
  bool AtRest() const {
    if (window->NeedsRedraw()) return false;
    for (int i = wall->first_visible(); i < wall->end_visible(); ++i) {
      const WallCell& cell = *wall->cells()[i];
      if (cell.thumbnail() == nullptr || cell.layout_layer() == nullptr ||
          cell.layout_layer()->phase() != VsLayoutLayer::kPhaseIdle) {
        return false;
      }
    }
    return true;
  }
  // Stepped frames with the main queue run between them until `done`.
  bool Frames(const std::function<bool()>& done) {
    return pump.StepUntil(
        [this] {
          window->StepClock(1.0 / 60);
          window->Tick();
          window->Render();
        },
        done);
  }

  std::string sheet;
  std::string picture;
  std::unique_ptr<LoopbackHttpServer> server;
  MainQueuePump pump;
  TextBreakLocatorIcu icu;
  TextBreakLocator::ScopedInstall installIcu{&icu};
  HttpRequestCurlFactory curl;
  HttpRequestFactory::ScopedInstall installCurl{&curl};
  ImageDecoderLinux decoder;
  ImageDecoder::ScopedInstall installDecoder{&decoder};
  WindowFactoryLinux offscreen{std::string()};
  WindowFactory::ScopedInstall installWindows{&offscreen};
  UIController* controller = nullptr;
  WindowOffscreen* window = nullptr;
  WallLayer* wall = nullptr;
  bool ready = false;
};

DrawScene& GetDrawScene() {
  static DrawScene* scene = new DrawScene();
  return *scene;
}

void SetDrawCounters(benchmark::State& state, DrawScene& scene) {
  state.counters["visible"] = scene.Visible();
  state.counters["zoom"] = scene.wall->camera().zoom();
  state.SetItemsProcessed(state.iterations() * scene.Visible());
}

void BM_WallDraw(benchmark::State& state) {
  DrawScene& scene = GetDrawScene();
  if (!scene.ready) {
    state.SkipWithError("no offscreen window, or the wall did not settle");
    return;
  }
  for (auto _ : state) {
    scene.window->SetNeedsRedraw();
    scene.window->Tick();
    scene.window->Render();  // ends with glFinish
  }
  SetDrawCounters(state, scene);
}

// The GL texture of a bitmap's largest uploaded level; 0 when none.
GLuint TextureName(Bitmap* bitmap, Window* window) {
  if (bitmap == nullptr) return 0;
  MipWindowTextures* record = bitmap->textures()->GetWindowTextures(window);
  if (record == nullptr) return 0;
  for (BitmapTextureInstance* texture : record->textures) {
    if (texture != nullptr) return static_cast<BitmapTextureGL*>(texture)->name();
  }
  return 0;
}

void BM_WallDrawRawGl(benchmark::State& state) {
  DrawScene& scene = GetDrawScene();
  if (!scene.ready) {
    state.SkipWithError("no offscreen window, or the wall did not settle");
    return;
  }
  WindowOffscreen& window = *scene.window;
  WallLayer& wall = *scene.wall;
  // What the wall draws per cell, gathered once: the cell's matrix, its
  // thumbnail's texture over the cell less its padding, the shadow's nine
  // pieces (drawn only below zoom 2), and for the bottom row the reflection
  // in sixteen strips.
  struct Piece {
    GLuint texture;
    float quad[12];
    float coords[8];
    float alpha;
  };
  struct Cell {
    Transform3D matrix;
    std::vector<Piece> pieces;
  };
  std::vector<Cell> cells;
  const NinePartImage& shadow = GetCellShadowImage();
  const GLuint shadow_texture = TextureName(shadow.bitmap.get(), &window);
  auto piece = [](GLuint texture, const TSRect& r, float u0, float v0, float u1, float v1,
                  float alpha) {
    const float x1 = r.origin.x, y1 = r.origin.y, x2 = x1 + r.size.w, y2 = y1 + r.size.h;
    return Piece{texture,
                 {x1, y2, 0, x2, y2, 0, x2, y1, 0, x1, y1, 0},
                 {u0, v1, u1, v1, u1, v0, u0, v0},
                 alpha};
  };
  for (int i = wall.first_visible(); i < wall.end_visible(); ++i) {
    WallCell& cell = *wall.cells()[i];
    Cell drawn;
    drawn.matrix = Transform3D::Multiply(cell.GetAccumulatedTransform(Transform3D::Identity),
                                         window.GetProjection());
    const TSRect b = cell.GetBounds();
    if (wall.camera().zoom() < 2.0f && shadow_texture != 0) {
      const TSRect s{{b.origin.x - 5, b.origin.y - 4}, {b.size.w + 10, b.size.h + 10}};
      const float x = s.origin.x, y = s.origin.y, w = s.size.w, h = s.size.h;
      const float l = shadow.leftInset, t = shadow.topInset, r = shadow.rightInset,
                  bo = shadow.bottomInset;
      const TSRect rects[9] = {{{x, y}, {l, t}},
                               {{x + w - r, y}, {r, t}},
                               {{x + w - r, y + h - bo}, {r, bo}},
                               {{x, y + h - bo}, {l, bo}},
                               {{x + l, y}, {w - l - r, t}},
                               {{x + l, y + h - bo}, {w - l - r, bo}},
                               {{x, y + t}, {l, h - t - bo}},
                               {{x + w - r, y + t}, {r, h - t - bo}},
                               {{x + l, y + t}, {w - l - r, h - t - bo}}};
      for (const TSRect& rect : rects)
        drawn.pieces.push_back(piece(shadow_texture, rect, 0, 0, 1, 1, 1));
    }
    // The layout shows its own load of the picture, the reflection the
    // cell's thumbnail: separate textures unless one load was shared.
    GLuint picture = 0;
    if (cell.layout_layer() != nullptr) {
      for (const BitmapPtr& bitmap : cell.layout_layer()->GetMediaBitmaps()) {
        if ((picture = TextureName(bitmap.get(), &window)) != 0) break;
      }
    }
    GLuint thumbnail = TextureName(cell.thumbnail().get(), &window);
    if (picture == 0) picture = thumbnail;
    if (thumbnail == 0) thumbnail = picture;
    if (picture != 0) {
      const TSRect inner{{b.origin.x + 4, b.origin.y + 4}, {b.size.w - 8, b.size.h - 8}};
      drawn.pieces.push_back(piece(picture, inner, 0, 0, 1, 1, 1));
      WallCell::Reflection reflection;
      if (cell.GetReflection(&reflection)) {
        const TSRect& r = reflection.rect;
        for (int k = 0; k < 16; ++k) {
          const float t0 = k / 16.0f, t1 = (k + 1) / 16.0f;
          const TSRect strip{{r.origin.x, r.origin.y + r.size.h * t0}, {r.size.w, r.size.h / 16}};
          drawn.pieces.push_back(piece(thumbnail, strip, 0, 1 - t0, 1, 1 - t1, 0.3f * (1 - t0)));
        }
      }
    }
    cells.push_back(std::move(drawn));
  }
  for (auto _ : state) {
    window.BeginFrame();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (const Cell& cell : cells) {
      glLoadMatrixf(cell.matrix.m);
      for (const Piece& p : cell.pieces) {
        glColor4f(p.alpha, p.alpha, p.alpha, p.alpha);
        glBindTexture(GL_TEXTURE_2D, p.texture);
        glVertexPointer(3, GL_FLOAT, 0, p.quad);
        glTexCoordPointer(2, GL_FLOAT, 0, p.coords);
        glDrawArrays(GL_QUADS, 0, 4);
      }
    }
    glFinish();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  SetDrawCounters(state, scene);
}

VISTRAMA_BENCHMARK_WITH_BASELINE("WallDraw", BM_WallDraw, "raw GL", BM_WallDrawRawGl);

}  // namespace
}  // namespace tesselo
