// Loads one image from several candidate URLs: tries them from the last to
// the first until one loads, and signals once when the load ends. Main thread
// only.
#ifndef VISTRAMA_CORE_RENDER_IMAGE_LOADER_H_
#define VISTRAMA_CORE_RENDER_IMAGE_LOADER_H_

#include <vector>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/geometry.h"

namespace tesselo {

class ImageLoaderBase {
 public:
  enum State { kLoaderIdle = 0, kLoaderLoading = 1, kLoaderLoaded = 2, kLoaderFailed = 3 };

  virtual ~ImageLoaderBase() = default;

  // Emitted when a load ends, loaded or failed; never for a stop.
  sigslot::signal1<ImageLoaderBase*> SignalDone;

  State state() const { return state_; }
  const string16& referer() const { return referer_; }
  // The URLs not yet tried; the next is taken from the back.
  const std::vector<string16>& urls() const { return urls_; }

  virtual void Start() = 0;
  virtual void Cancel() = 0;
  virtual float GetProgress() = 0;

 protected:
  string16 referer_;
  std::vector<string16> urls_;
  State state_ = kLoaderIdle;
  float progress_ = 0.0f;
};

class ImageLoader : public ImageLoaderBase, public sigslot::has_slots<> {
 public:
  ImageLoader() = default;
  ~ImageLoader() override;

  // Stops, then loads `urls` starting with the last. An empty list fails at
  // once (with the signal).
  void Load(const std::vector<string16>& urls, const string16& referer);
  // Back to idle without a signal; the current bitmap is given up.
  void Stop();

  void Start() override;
  void Cancel() override;
  // Received over expected bytes of the current fetch; 0 while unknown.
  float GetProgress() override;

  // The requested size of every fetch; set before loading.
  void set_max_size(const TSSize& size) { maxSize_ = size; }
  const TSSize& max_size() const { return maxSize_; }
  // The bitmap being tried; after success, the loaded image.
  const BitmapPtr& bitmap() const { return bitmap_; }

 private:
  string16 TakeNextUrl();
  void OnBitmapDone(Bitmap* bitmap);
  void Succeed();
  void Fail();

  TSSize maxSize_;
  BitmapPtr bitmap_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_IMAGE_LOADER_H_
