// The engine's step for one 550 x 400 Flash frame (the frame cell's own
// step: try-wait on FrameReady, one copy from the shared frame buffer into
// the bitmap's pixels, FrameNeeded posted), over real named semaphores and a
// real shared segment, against a plain memcpy of the same 880000 bytes out
// of the same segment. Each measured round also does the helper's half of the
// handshake (take the token, post the frame), two semaphore calls.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "baseline.h"
#include "core/render/bitmap.h"
#include "core/render/bitmap_buffer.h"
#include "host/flashbridge/flash_media_cell_plugin.h"
#include "host/flashbridge/ipc/helper_session_id.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/flashbridge/ipc/named_semaphore.h"
#include "host/flashbridge/ipc/shared_data_registry.h"

namespace tesselo {
namespace {

constexpr int kFrameWidth = 550;
constexpr int kFrameHeight = 400;
constexpr size_t kFrameBytes = size_t{kFrameWidth} * kFrameHeight * 4;

// One instance's shared objects, made as the engine makes them, under a
// session of their own; removed again at the end.
class FlashFrameBenchObjects {
 public:
  FlashFrameBenchObjects() {
    const std::optional<HelperSessionId> session = HelperSessionId::Generate();
    if (!session) return;
    const std::string text = session->Text();
    readyName_ = InstanceObjectName(InstanceObject::kFrameReadySemaphore, text, 1);
    neededName_ = InstanceObjectName(InstanceObject::kFrameNeededSemaphore, text, 1);
    segmentName_ = InstanceObjectName(InstanceObject::kSharedSegmentBmp, text, 1);
    const auto buffer_name = InstanceObjectName(InstanceObject::kSharedBufferBmp, text, 1);
    if (!readyName_ || !neededName_ || !segmentName_ || !buffer_name) return;
    ready_ = NamedSemaphore::CreateFresh(*readyName_, 0);
    needed_ = NamedSemaphore::CreateFresh(*neededName_, 1);
    frame_ = registry_.Get(8 + kFrameBytes, segmentName_->view(), buffer_name->view(), 0);
    if (!frame_) return;
    auto* pixels = reinterpret_cast<uint32_t*>(frame_.data + 8);
    for (size_t i = 0; i < kFrameBytes / 4; ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
    view_ = std::make_shared<UnmanagedBuffer>(kFrameWidth, kFrameHeight, kFrameWidth,
                                              reinterpret_cast<int*>(pixels));
  }
  ~FlashFrameBenchObjects() {
    ready_.reset();
    needed_.reset();
    if (readyName_) NamedSemaphore::Remove(*readyName_);
    if (neededName_) NamedSemaphore::Remove(*neededName_);
    if (segmentName_) registry_.Release(segmentName_->view(), true);
  }

  bool ok() const { return ready_ && needed_ && view_; }
  NamedSemaphore& ready() { return *ready_; }
  NamedSemaphore& needed() { return *needed_; }
  const BitmapBufferPtr& view() const { return view_; }
  const uint8_t* pixels() const { return frame_.data + 8; }

 private:
  std::optional<IpcName> readyName_;
  std::optional<IpcName> neededName_;
  std::optional<IpcName> segmentName_;
  std::unique_ptr<NamedSemaphore> ready_;
  std::unique_ptr<NamedSemaphore> needed_;
  SharedDataRegistry registry_;
  SharedArray frame_;
  BitmapBufferPtr view_;
};

void BM_FlashFrameStep(benchmark::State& state) {
  BitmapManager::Create();
  FlashFrameBenchObjects objects;
  BitmapPtr bitmap =
      Bitmap::CreateBlank(TSSize{kFrameWidth, kFrameHeight}, Bitmap::kBitmapKeepPixels);
  if (!objects.ok() || !bitmap) {
    state.SkipWithError("the frame's objects could not be made");
    return;
  }
  for (auto _ : state) {
    // The helper's half: the token taken, the frame announced.
    objects.needed().TryWait();
    objects.ready().Post();
    if (!TakeFlashFrame(objects.ready(), objects.needed(), bitmap.get(), objects.view())) {
      state.SkipWithError("no frame was taken");
      return;
    }
  }
  const BitmapBufferPtr level = bitmap->GetLevelBuffer(0);
  benchmark::DoNotOptimize(level->pixels()[kFrameWidth * kFrameHeight - 1]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

void BM_FlashFrameMemcpy(benchmark::State& state) {
  FlashFrameBenchObjects objects;
  if (!objects.ok()) {
    state.SkipWithError("the frame's objects could not be made");
    return;
  }
  std::vector<uint8_t> destination(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), objects.pixels(), kFrameBytes);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(destination.back());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

VISTRAMA_BENCHMARK_WITH_BASELINE("FlashFrameStep/550x400", BM_FlashFrameStep, "memcpy",
                                 BM_FlashFrameMemcpy);

}  // namespace
}  // namespace tesselo
