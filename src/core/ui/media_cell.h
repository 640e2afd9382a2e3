// The layers that show the media of one node of a laid-out item: the
// abstract cell and its listener, a picture loaded from a URL, and a picture
// stretched as a nine-part frame.
#ifndef VISTRAMA_CORE_UI_MEDIA_CELL_H_
#define VISTRAMA_CORE_UI_MEDIA_CELL_H_

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"

namespace tesselo {

class ToolkitOwner;

// Cells are held by shared pointers in their owner (the layout layer), which
// sets itself as the listener after constructing one. A cell never deletes
// its listener or its owner. Main thread only.
class MediaCell : public Layer2D {
 public:
  enum LoadState { kLoading = 0, kLoaded = 1, kFailed = 2 };
  // GetMediaType values.
  enum MediaType { kMediaPicture = 0, kMediaFlash = 2, kMediaHtml = 3 };

  class Listener {
   public:
    // The cell finished, loaded or not; read GetLoadState.
    virtual void OnMediaCellLoaded(MediaCell* cell) = 0;
    // The number of bytes received changed.
    virtual void OnMediaCellProgress(MediaCell* cell) {}
    // The cell's picture changed.
    virtual void OnMediaCellChanged(MediaCell* cell) {}

   protected:
    ~Listener() = default;
  };

  MediaCell();
  ~MediaCell() override;

  virtual int GetMediaType() = 0;
  virtual string16 GetUrl() = 0;
  virtual LoadState GetLoadState() = 0;
  virtual bool HasProgress();
  virtual int GetBytesLoaded();
  // -1 when the length is not known.
  virtual int GetBytesTotal();
  // In pixels.
  virtual TSSize GetMediaSize() = 0;
  virtual BitmapPtr GetBitmap() = 0;
  // The cross-fade of the layout's media element reads the old cell's level
  // once and steps it each frame; the cells here do nothing with it.
  virtual float GetFadeLevel();
  virtual void OnFadeStep(float level, float out_weight, float in_weight);
  // Called once on every cell of a layout when the layout is activated.
  virtual void Activate();
  virtual bool IsInteractive();

  // Not owned; null until the creator sets it.
  Listener* listener() const { return listener_; }
  void set_listener(Listener* listener) { listener_ = listener; }

 protected:
  Listener* listener_ = nullptr;
};

// A picture loaded from a URL and drawn over the bounds. A cell whose picture
// was already finished when it was made calls no listener: its creator reads
// the state. Load statistics go to the owner's usage log once per bitmap.
// Main thread only.
class ImageUrlMediaCell : public MediaCell, public sigslot::has_slots<> {
 public:
  // `is_tracker` loads without the cache (flag 8) and never draws; otherwise
  // mip levels are built (flag 1). `log_role` is an ItemRole (0 content,
  // 1 ad; any other value counts as content). `owner` is not owned and must
  // not be null.
  ImageUrlMediaCell(const string16& url, const string16& referer, const TSSize& size_hint,
                    bool is_tracker, int log_role, ToolkitOwner* owner);
  ~ImageUrlMediaCell() override;

  int GetMediaType() override;
  // The URL the bitmap holds (with any cache-busting suffix).
  string16 GetUrl() override;
  // The bitmap's state; failed without a bitmap.
  LoadState GetLoadState() override;
  bool HasProgress() override;
  // While the request exists its received length, afterwards the expected
  // length; 0 without a bitmap.
  int GetBytesLoaded() override;
  int GetBytesTotal() override;
  // Half the width for a side-by-side stereo pair.
  TSSize GetMediaSize() override;
  BitmapPtr GetBitmap() override;
  // The bitmap over the bounds; nothing for a tracker or without a bitmap.
  void Draw(Window* window) override;

 private:
  void OnBitmapDone(Bitmap* bitmap);
  void OnBitmapProgress(Bitmap* bitmap);

 protected:
  BitmapPtr bitmap_;
  ToolkitOwner* controller_;
  int logRole_;
};

// The picture stretched over the bounds as a nine-part image, cut once it
// has loaded. Main thread only.
class NinePartImageUrlMediaCell : public ImageUrlMediaCell {
 public:
  NinePartImageUrlMediaCell(const string16& url, const string16& referer, const TSSize& size_hint,
                            int log_role, ToolkitOwner* owner);
  ~NinePartImageUrlMediaCell() override;

  // In the order the layout's nine-grid style lists them. The cut image is
  // dropped and cut again at the next draw.
  void SetInsets(float top, float right, float bottom, float left);
  void Draw(Window* window) override;

  const NinePartImage& image() const { return image_; }

 private:
  NinePartImage image_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_MEDIA_CELL_H_
