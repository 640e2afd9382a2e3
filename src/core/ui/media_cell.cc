// A picture cell's state follows its bitmap: loading, then loaded or failed,
// changing once, when the bitmap's completion signal fires; the listener (if
// set by then) hears of it at that moment. The bitmap records its load in
// the usage log once, whichever of the cells sharing it reports first.
#include "core/ui/media_cell.h"

#include <climits>

#include "core/foundation/thread_check.h"
#include "core/render/quad.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {

MediaCell::MediaCell() = default;
MediaCell::~MediaCell() = default;

bool MediaCell::HasProgress() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return false;
}
int MediaCell::GetBytesLoaded() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return 0;
}
int MediaCell::GetBytesTotal() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Not a possible length, which keeps it apart from a real total of 0 bytes.
  return -1;
}
float MediaCell::GetFadeLevel() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return 1.0f;
}
void MediaCell::OnFadeStep(float level, float out_weight, float in_weight) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}
void MediaCell::Activate() { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }
bool MediaCell::IsInteractive() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return false;
}

// Starts the load at once. A tracker's bitmap gets the no-cache flag, and that same flag is what
// Draw later tests to leave it undrawn.
ImageUrlMediaCell::ImageUrlMediaCell(const string16& url, const string16& referer,
                                     const TSSize& size_hint, bool is_tracker, int log_role,
                                     ToolkitOwner* owner)
    : bitmap_(Bitmap::Load(url, referer, size_hint,
                           is_tracker ? Bitmap::kBitmapNoCache : Bitmap::kBitmapMipmaps)),
      controller_(owner),
      logRole_(log_role) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Without a bitmap there is nothing to connect to: GetLoadState reports kFailed from the start
  // and no completion is ever announced.
  if (!bitmap_) return;
  bitmap_->SignalDone.connect(this, &ImageUrlMediaCell::OnBitmapDone);
  bitmap_->SignalProgress.connect(this, &ImageUrlMediaCell::OnBitmapProgress);
  bitmap_->set_progress_wanted(true);
  // A bitmap may have finished before the slots were connected, for example one shared with
  // another cell. The handler is then called directly, so the load is still offered to the usage
  // log.
  if (bitmap_->state() != Bitmap::kStateLoading) OnBitmapDone(bitmap_.get());
}

ImageUrlMediaCell::~ImageUrlMediaCell() = default;

void ImageUrlMediaCell::OnBitmapDone(Bitmap* bitmap) {
  StatsLog* log = controller_ != nullptr ? controller_->GetStatsLog() : nullptr;
  if (log != nullptr && bitmap_) {
    // Every role other than kRoleAd is recorded as content.
    bitmap_->RecordLoadStats(log, logRole_ == kRoleAd ? kRoleAd : kRoleContent);
  }
  // Called for a failed load as well; the listener has to ask GetLoadState which it was.
  if (listener_ != nullptr) listener_->OnMediaCellLoaded(this);
}

void ImageUrlMediaCell::OnBitmapProgress(Bitmap* bitmap) {
  if (listener_ != nullptr) listener_->OnMediaCellProgress(this);
}

int ImageUrlMediaCell::GetMediaType() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return kMediaPicture;
}

string16 ImageUrlMediaCell::GetUrl() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return bitmap_ ? bitmap_->url() : string16();
}

// Read from the bitmap on each call, so the cell has no state of its own to keep in step. Any
// bitmap state other than loading or loaded counts as failed.
MediaCell::LoadState ImageUrlMediaCell::GetLoadState() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!bitmap_) return kFailed;
  switch (bitmap_->state()) {
    case Bitmap::kStateLoading:
      return kLoading;
    case Bitmap::kStateLoaded:
      return kLoaded;
    default:
      return kFailed;
  }
}

bool ImageUrlMediaCell::HasProgress() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return true;
}

int ImageUrlMediaCell::GetBytesLoaded() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!bitmap_) return 0;
  // While there is a request, its received count is the progress. Without one the expected length
  // is returned, the same value GetBytesTotal gives, so the two agree.
  if (HttpRequest* request = bitmap_->request()) {
    const uint32_t received = request->GetReceivedLength();
    // Capped before the conversion to int: 3000000000 received bytes are reported as 2147483647,
    // not as a negative number.
    return received > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(received);
  }
  return bitmap_->expected_length();
}

int ImageUrlMediaCell::GetBytesTotal() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return bitmap_ ? bitmap_->expected_length() : -1;
}

TSSize ImageUrlMediaCell::GetMediaSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!bitmap_) return TSSize{};
  TSSize size = bitmap_->size();
  // Only half the width counts for a stereo bitmap: 800 x 300 is reported as 400 x 300.
  if (bitmap_->stereo()) size.w *= 0.5f;
  return size;
}

BitmapPtr ImageUrlMediaCell::GetBitmap() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return bitmap_;
}

void ImageUrlMediaCell::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A tracker's picture is fetched to be counted, never shown.
  if (!bitmap_ || (bitmap_->flags() & Bitmap::kBitmapNoCache)) return;
  window->DrawBitmap(Quad::FromRect(GetBounds()), bitmap_.get());
}

// Passes false for is_tracker, so the bitmap is loaded with mipmaps. image_ starts with no bitmap
// and zero insets, and Draw fills it in once the picture has loaded.
NinePartImageUrlMediaCell::NinePartImageUrlMediaCell(const string16& url, const string16& referer,
                                                     const TSSize& size_hint, int log_role,
                                                     ToolkitOwner* owner)
    : ImageUrlMediaCell(url, referer, size_hint, false, log_role, owner),
      image_(UIPart(), 0.0f, 0.0f, 0.0f, 0.0f) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

NinePartImageUrlMediaCell::~NinePartImageUrlMediaCell() = default;

// The parameters run top, right, bottom, left, as in CSS, while the NinePartImage constructor
// takes left, top, right, bottom; keep the two orders apart when changing either call.
void NinePartImageUrlMediaCell::SetInsets(float top, float right, float bottom, float left) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  image_.leftInset = left;
  image_.topInset = top;
  image_.rightInset = right;
  image_.bottomInset = bottom;
  // An empty bitmap is the sign for Draw to build the image again, now with the new insets.
  image_.bitmap.reset();
}

void NinePartImageUrlMediaCell::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Built at the first draw after loading and then kept, so later frames skip this step.
  if (!image_.bitmap && GetLoadState() == kLoaded) {
    // The insets are read from the old image_ to make the new one, which replaces it only
    // afterwards, so they survive the assignment.
    image_ = NinePartImage(UIPart::FromBitmap(bitmap_), image_.leftInset, image_.topInset,
                           image_.rightInset, image_.bottomInset);
  }
  window->DrawNinePartImage(GetBounds(), image_);
}

}  // namespace tesselo
