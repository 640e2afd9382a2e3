/*
 * Works through a list of candidate URLs, one bitmap at a time. Load resets the loader and calls
 * Start, which takes the last URL, requests its bitmap and listens for its signal; OnBitmapDone
 * then succeeds, starts the next URL or fails. Success keeps the bitmap, while failure and Stop
 * release it through Cancel.
 */
#include "core/render/image_loader.h"

#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"

namespace tesselo {

ImageLoader::~ImageLoader() {
  Stop();
  bitmap_ = nullptr;
  disconnect_all();
}

void ImageLoader::Load(const std::vector<string16>& urls, const string16& referer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Stop();
  referer_ = referer;
  if (urls.empty()) {
    state_ = kLoaderFailed;
    SignalDone(this);
    return;
  }
  state_ = kLoaderLoading;
  urls_ = urls;
  Start();
}

void ImageLoader::Stop() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (state_ == kLoaderIdle) return;
  urls_.clear();
  Cancel();
  state_ = kLoaderIdle;
  progress_ = 0.0f;
}

string16 ImageLoader::TakeNextUrl() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (urls_.empty()) return string16();
  string16 url = urls_.back();
  urls_.pop_back();
  return url;
}

void ImageLoader::Start() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 url = TakeNextUrl();
  BitmapPtr bitmap = Bitmap::Load(url, referer_, maxSize_, Bitmap::kBitmapMipmaps);
  if (bitmap_) bitmap_->SignalDone.disconnect(this);
  bitmap_ = bitmap;
  // Connected before the state is checked below: a bitmap still loading falls through
  // OnBitmapDone's default case and reports later through this signal.
  bitmap_->SignalDone.connect(this, &ImageLoader::OnBitmapDone);
  // A cache hit is already loaded or failed.
  OnBitmapDone(bitmap_.get());
}

void ImageLoader::OnBitmapDone(Bitmap* bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Ignores a report from a bitmap that is no longer the current one.
  if (!bitmap || bitmap != bitmap_.get()) return;
  switch (bitmap->state()) {
    case Bitmap::kStateLoaded:
      Succeed();
      break;
    case Bitmap::kStateFailed:
      if (!urls_.empty()) {
        Start();
      } else {
        Fail();
      }
      break;
    default:
      break;
  }
}

void ImageLoader::Succeed() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  urls_.clear();
  state_ = kLoaderLoaded;
  progress_ = 1.0f;
  // Emitted last, so a handler that calls Load again does not have its new state overwritten here.
  SignalDone(this);
}

void ImageLoader::Fail() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Must come before the state is set, because Stop resets it to idle. It also releases the failed
  // bitmap.
  Stop();
  progress_ = 0.0f;
  state_ = kLoaderFailed;
  SignalDone(this);
}

void ImageLoader::Cancel() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!bitmap_) return;
  // This may run inside the bitmap's own signal: its last reference goes on
  // a later turn of the main loop.
  BitmapPtr discard = bitmap_;
  ThreadQueue::Main()->Post([discard] {});
  bitmap_->SignalDone.disconnect(this);
  bitmap_ = nullptr;
}

float ImageLoader::GetProgress() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!bitmap_ || bitmap_->expected_length() == -1) return 0.0f;
  const int32_t expected = bitmap_->expected_length();
  if (expected <= 0) return 0.0f;
  // Without a request the whole length counts as received, giving 1. With one, 500 of 2000 bytes
  // gives 0.25.
  HttpRequest* request = bitmap_->request();
  const double received =
      request ? static_cast<double>(request->GetReceivedLength()) : static_cast<double>(expected);
  return static_cast<float>(received / expected);
}

}  // namespace tesselo
