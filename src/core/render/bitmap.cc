#include "core/render/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "core/foundation/clock.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/render/bitmap_decode.h"
#include "core/render/image_decoder.h"
#include "core/render/image_size.h"

namespace tesselo {
namespace {

std::atomic<int> g_live_bitmaps{0};
std::atomic<BitmapManager::ResourcePathResolver> g_resource_resolver{nullptr};

string16 DecimalText(int value) {
  const std::string text = std::to_string(value);
  return string16(text.begin(), text.end());
}

// Within a pixel on each side.
bool NearlySameSize(const TSSize& a, const TSSize& b) {
  return std::fabs(a.w - b.w) <= 1.0f && std::fabs(a.h - b.h) <= 1.0f;
}

}  // namespace

void intrusive_ptr_add_ref(Bitmap* bitmap) { bitmap->refCount_.fetch_add(1); }

void intrusive_ptr_release(Bitmap* bitmap) {
  if (bitmap->refCount_.fetch_sub(1) == 1) bitmap->OnLastRelease();
}

// Bitmap::Delegate ----------------------------------------------------------

void Bitmap::Delegate::ObserveBitmap(const BitmapPtr& bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!bitmap || bitmap->state() != kStateLoading) return;
  bitmap->SignalDone.connect(this, &Delegate::OnBitmapDone);
}

void Bitmap::Delegate::OnBitmapDone(Bitmap* bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!bitmap) return;
  switch (bitmap->state()) {
    case kStateLoaded:
      OnBitmapLoaded(bitmap);
      break;
    case kStateFailed:
      OnBitmapFailed(bitmap);
      break;
    default:
      break;
  }
}

// Bitmap --------------------------------------------------------------------

Bitmap::Bitmap(const string16& url, const string16& referer, const TSSize& requested_size,
               uint32_t flags, State state)
    : url_(url),
      referer_(referer),
      requestedSize_(requested_size),
      state_(state),
      flags_(flags),
      powerOfTwo_(GetBitmapPowerOfTwo()) {
  ++g_live_bitmaps;
}

// The window texture records are deleted with textures_, on the main thread.
Bitmap::~Bitmap() {
  SignalDone.disconnect_all();
  SignalProgress.disconnect_all();
  --g_live_bitmaps;
}

int Bitmap::live_count() { return g_live_bitmaps.load(); }

void Bitmap::PostDestroy() {
  dying_ = true;
  Bitmap* self = this;
  ThreadQueue::Main()->Post([self] { delete self; });
}

BitmapPtr Bitmap::Load(const string16& url, const string16& referer, const TSSize& requested_size,
                       uint32_t flags) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  BitmapManager* manager = BitmapManager::Instance();
  string16 key = url;
  if (flags & kBitmapNoCache) {
    // A URL without a query gets one; appending "&" would change its path.
    key += key.find(u'?') == string16::npos ? u"?" : u"&";
    key += u"vistrama_no_cache=";
    key += DecimalText(rand());
  } else {
    std::lock_guard<std::recursive_mutex> lock(manager->lock_);
    if (Bitmap* found = manager->FindCached(key, requested_size)) return BitmapPtr(found);
  }
  BitmapPtr bitmap(new Bitmap(key, referer, requested_size, flags, kStateLoading));
  std::lock_guard<std::recursive_mutex> lock(manager->lock_);
  Bitmap* source =
      key.empty() || (flags & kBitmapNoCache) ? nullptr : manager->FindBytesSource(key);
  manager->Register(bitmap.get());
  if (key.empty()) {
    bitmap->state_ = kStateFailed;
  } else if (source != nullptr) {
    manager->WaitForBytes(bitmap.get(), source);
  } else {
    manager->QueueFetch(bitmap.get());
  }
  return bitmap;
}

BitmapPtr Bitmap::Load(const string16& url, uint32_t flags) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Load(url, string16(), GetMaxDecodeSize(), flags);
}

BitmapPtr Bitmap::LoadResource(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  BitmapManager* manager = BitmapManager::Instance();
  std::lock_guard<std::recursive_mutex> lock(manager->lock_);
  auto it = manager->resources_.find(name);
  if (it != manager->resources_.end()) return it->second;
  const BitmapManager::ResourcePathResolver resolver = g_resource_resolver.load();
  if (!resolver) return nullptr;
  const TSSize largest{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  BitmapPtr bitmap;
  if (BitmapBufferPtr buffer = ImageDecoder::Get()->DecodeFile(resolver(name), &largest)) {
    bitmap = CreateFromBuffer(buffer, false, 0);
  }
  manager->resources_[name] = bitmap;
  return bitmap;
}

BitmapPtr Bitmap::CreateFromBuffer(const BitmapBufferPtr& buffer, bool copy, uint32_t flags) {
  if (!buffer || !buffer->is_allocated()) return nullptr;
  BitmapBufferPtr pixels = buffer;
  if (copy) {
    pixels = CreateBitmapBuffer(buffer->width(), buffer->height());
    if (!pixels || !pixels->is_allocated()) return nullptr;
    CopyPixels(pixels.get(), *buffer);
  }
  BitmapPtr bitmap(new Bitmap(string16(), string16(), TSSize(), flags, kStateLoaded));
  // Level 0 is set in every case; the reduced levels are filled only when
  // asked for, as a drawer fills them itself otherwise.
  bitmap->SetPixels(pixels, (flags & kBitmapFillLevels) != 0);
  return bitmap;
}

BitmapPtr Bitmap::CreateBlank(const TSSize& size, uint32_t flags) {
  const uint32_t w = size.w > 0 ? static_cast<uint32_t>(size.w) : 0;
  const uint32_t h = size.h > 0 ? static_cast<uint32_t>(size.h) : 0;
  BitmapBufferPtr buffer = CreateBitmapBuffer(w, h);
  if (!buffer || !buffer->is_allocated()) return nullptr;
  if (buffer->pixels()) {
    std::memset(
        buffer->pixels(), 0,
        sizeof(int) * static_cast<size_t>(buffer->allocated_width()) * buffer->allocated_height());
  }
  return CreateFromBuffer(buffer, false, flags);
}

BitmapPtr Bitmap::CreateSolidColor(const TSSize& size, float red, float green, float blue,
                                   float alpha) {
  BitmapPtr bitmap = CreateBlank(size, 0);
  if (!bitmap) return nullptr;
  const BitmapBufferPtr& buffer = bitmap->textures_.chain().levels[0];
  const int color = static_cast<int>(PackColor(red, green, blue, alpha));
  for (uint32_t y = 0; y < buffer->height(); ++y) {
    std::fill(buffer->row(y), buffer->row(y) + buffer->width(), color);
  }
  return bitmap;
}

BitmapBufferPtr Bitmap::GetLevelBuffer(int level) const {
  if (level < 0 || level >= kMaxLevels) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(BitmapManager::Instance()->lock_);
  return textures_.chain().levels[level];
}

int Bitmap::level_count() const {
  std::lock_guard<std::recursive_mutex> lock(BitmapManager::Instance()->lock_);
  return textures_.chain().levelCount;
}

void Bitmap::ClearPixels() {
  const BitmapBufferPtr& buffer = textures_.chain().levels[0];
  if (!buffer || !buffer->pixels()) return;
  std::memset(
      buffer->pixels(), 0,
      sizeof(int) * static_cast<size_t>(buffer->allocated_width()) * buffer->allocated_height());
}

void Bitmap::UpdatePixels(const BitmapBufferPtr& buffer) {
  if (buffer && textures_.chain().levels[0] && buffer != textures_.chain().levels[0])
    CopyPixels(textures_.chain().levels[0].get(), *buffer);
  MarkLevelsDirty();
}

void Bitmap::SetPixels(const BitmapBufferPtr& buffer, bool fill) {
  StorePixels(buffer, fill, nullptr);
  // The decode worker stores through StorePixels while the bitmap is still
  // loading and so never drawn: only here can window records exist.
  MarkLevelsDirty();
}

void Bitmap::StorePixels(const BitmapBufferPtr& buffer, bool fill, const TSSize* source_size) {
  {
    std::lock_guard<std::recursive_mutex> lock(BitmapManager::Instance()->lock_);
    const float w = buffer ? static_cast<float>(buffer->width()) : 0.0f;
    const float h = buffer ? static_cast<float>(buffer->height()) : 0.0f;
    size_ = TSSize{w, h};
    // Size and source size change together, so that a cache look-up never
    // pairs the new size with the old source size.
    sourceSize_ = source_size ? *source_size : size_;
    texCoords_.Set(0.0f, 0.0f, w, h);
    textures_.chain().levels[0] = buffer;
  }
  BuildMipLevels(fill);
}

void Bitmap::MarkLevelsDirty() { textures_.MarkLevelsDirty(); }

void Bitmap::MarkRectDirty(const TSRect& rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  textures_.MarkRectDirty(rect);
}

void Bitmap::BuildMipLevels(bool fill) {
  const BitmapBufferPtr base = textures_.chain().levels[0];
  if (!(flags_ & kBitmapMipmaps) || !base || base->width() < 16 || base->height() < 16) return;
  // Built aside and swapped in under the manager lock, so that a reader never
  // sees a half-built chain.
  MipChain built;
  built.levels[0] = base;
  tesselo::BuildMipLevels(&built, true, powerOfTwo_, fill);
  std::lock_guard<std::recursive_mutex> lock(BitmapManager::Instance()->lock_);
  MipChain& chain = textures_.chain();
  for (int k = 1; k < kMaxLevels; ++k) chain.levels[k] = built.levels[k];
  chain.levelCount = built.levelCount;
  if (built.levelsBuiltEmpty) chain.levelsBuiltEmpty = true;
}

void Bitmap::RecordLoadStats(StatsLog* log, ItemRole role) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (statsRecorded_ || !log) return;
  const string16 host = ParsedUrl(url_).GetSchemeAndAuthority();
  switch (state()) {
    case kStateLoaded:
      log->RecordHostSuccess(host, static_cast<int>(fetchTime_ * 1000.0),
                             static_cast<int>(waitTime_ * 1000.0), role);
      break;
    case kStateFailed:
      log->RecordHostError(host, role);
      break;
    default:
      return;
  }
  statsRecorded_ = true;
}

TSSize Bitmap::size() const {
  std::lock_guard<std::recursive_mutex> lock(BitmapManager::Instance()->lock_);
  return size_;
}

TSSize Bitmap::source_size() const {
  std::lock_guard<std::recursive_mutex> lock(BitmapManager::Instance()->lock_);
  return sourceSize_;
}

HttpRequest* Bitmap::request() const { return fetcher_ ? fetcher_->request_ : request_; }

void Bitmap::Fail() {
  state_ = kStateFailed;
  SignalDone(this);
}

void Bitmap::TakeWaiting(std::vector<Bitmap*>* waiting, std::vector<BitmapPtr>* references) {
  for (Bitmap* other : waiting_) references->push_back(std::move(other->fetcher_));
  waiting->swap(waiting_);
  waiting_.clear();
}

void Bitmap::FailWithWaiting() {
  std::vector<Bitmap*> waiting;
  std::vector<BitmapPtr> references;
  TakeWaiting(&waiting, &references);
  for (Bitmap* other : waiting) other->Fail();
  Fail();
  // The waiting bitmaps' references go last: they may be this one's last.
}

void Bitmap::OnHttpRequestDataReceived(HttpRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::lock_guard<std::recursive_mutex> lock(BitmapManager::Instance()->lock_);
  if (request != request_) return;
  if (progressWanted_) SignalProgress(this);
  const std::vector<Bitmap*> waiting = waiting_;
  for (Bitmap* other : waiting) {
    if (other->progressWanted_) other->SignalProgress(other);
  }
}

void Bitmap::OnHttpRequestStateChanged(HttpRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  BitmapManager* manager = BitmapManager::Instance();
  std::lock_guard<std::recursive_mutex> lock(manager->lock_);
  if (request != request_) return;
  switch (request->GetState()) {
    case HttpRequest::kStateStarted: {
      expectedLength_ = static_cast<int32_t>(request->GetExpectedLength());
      if (progressWanted_) SignalProgress(this);
      const std::vector<Bitmap*> waiting = waiting_;
      for (Bitmap* other : waiting) {
        other->expectedLength_ = expectedLength_;
        if (other->progressWanted_) other->SignalProgress(other);
      }
      break;
    }
    case HttpRequest::kStateDone: {
      uint32_t status = 0;
      if (request->GetStatusCode(&status) && status < 400) {
        const double now = GetCurrentTimeSeconds();
        waitTime_ = fetchTime_ - waitTime_;
        fetchTime_ = now - fetchTime_;
        const std::shared_ptr<const std::vector<char>> body = request->TakeResponseBody();
        hasContentType_ = request->GetResponseHeader(u"Content-Type", &contentType_);
        // The request stays for progress reads until the result is delivered,
        // but a repeated "done" must not queue a second decode.
        request->SetListener(nullptr);
        std::vector<Bitmap*> waiting;
        std::vector<BitmapPtr> references;
        TakeWaiting(&waiting, &references);
        for (Bitmap* other : waiting) {
          other->body_ = body;
          other->contentType_ = contentType_;
          other->hasContentType_ = hasContentType_;
          other->waitTime_ = waitTime_;
          other->fetchTime_ = fetchTime_;
          manager->PushDecode(other);
        }
        // A fetch that only the waiting bitmaps still held is not decoded for
        // nobody: dropping their references below cancels it.
        if (static_cast<size_t>(refCount_.load()) > references.size()) {
          body_ = body;
          manager->PushDecode(this);
        }
        break;
      }
      manager->inFlight_.erase(this);
      if (!manager->fetchQueue_.empty()) manager->StartPendingFetches();
      request_->Release();
      request_ = nullptr;
      FailWithWaiting();  // May drop the last reference; nothing of this is touched after.
      break;
    }
    default:
      break;
  }
}

void Bitmap::OnLastRelease() {
  BitmapManager* manager = BitmapManager::Instance();
  std::lock_guard<std::recursive_mutex> lock(manager->lock_);
  // A cache hit may have taken a reference meanwhile; a second last release
  // of the same bitmap finds it parked or dying.
  if (refCount_.load() != 0 || parked_ || dying_) return;
  switch (state()) {
    case kStateLoading: {
      if (fetcher_) {
        // Waiting for another bitmap's bytes: it no longer waits, and the
        // other's fetch may go with this reference.
        std::vector<Bitmap*>& list = fetcher_->waiting_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        const BitmapPtr fetcher = std::move(fetcher_);
        manager->Unregister(this);
        PostDestroy();
        break;
      }
      auto queued = std::find(manager->fetchQueue_.begin(), manager->fetchQueue_.end(), this);
      if (queued != manager->fetchQueue_.end()) {
        manager->fetchQueue_.erase(queued);
      } else if (manager->inFlight_.erase(this)) {
        if (request_) {
          // Requests belong to the main thread, and this may be another one.
          // The bitmap ignores calls of a request it no longer holds, and its
          // deletion is posted after this release.
          HttpRequest* request = request_;
          request_ = nullptr;
          ThreadQueue::Main()->Post([request] { request->Release(); });
        }
        ThreadQueue::Main()->Post([manager] {
          std::lock_guard<std::recursive_mutex> lock(manager->lock_);
          manager->StartPendingFetches();
        });
      }
      manager->Unregister(this);
      PostDestroy();
      break;
    }
    case kStateLoaded:
      if (flags_ & kBitmapNoCache) {
        manager->Unregister(this);
        PostDestroy();
      } else {
        manager->Park(this);
      }
      break;
    case kStateFailed:
      // Forgetting the failure lets a later load try the URL again.
      manager->Unregister(this);
      PostDestroy();
      break;
  }
}

// BitmapManager -------------------------------------------------------------

BitmapManager::BitmapManager() {
  worker_ = new Worker(
      &BitmapManager::Decode, [this] { DeliverResults(); }, DecodeThreadCount());
}

BitmapManager* BitmapManager::Create() {
  static BitmapManager* const manager = [] {
    auto* created = new BitmapManager();
    created->worker_->Start();
    return created;
  }();
  return manager;
}

void BitmapManager::SetResourcePathResolver(ResourcePathResolver resolver) {
  g_resource_resolver.store(resolver);
}

void BitmapManager::ForgetResourcesForTesting() {
  BitmapManager* manager = Instance();
  std::lock_guard<std::recursive_mutex> lock(manager->lock_);
  manager->resources_.clear();
}

size_t BitmapManager::in_flight_count() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return inFlight_.size();
}

size_t BitmapManager::queued_fetch_count() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return fetchQueue_.size();
}

bool BitmapManager::IsInFlight(const Bitmap* bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return inFlight_.count(const_cast<Bitmap*>(bitmap)) != 0;
}

bool BitmapManager::IsQueued(const Bitmap* bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return std::find(fetchQueue_.begin(), fetchQueue_.end(), bitmap) != fetchQueue_.end();
}

std::vector<const Bitmap*> BitmapManager::PoolContents(Pool pool) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return std::vector<const Bitmap*>(pools_[pool].begin(), pools_[pool].end());
}

size_t BitmapManager::RegisteredCount(const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return bitmapsByUrl_.count(url);
}

BitmapManager::Pool BitmapManager::PoolFor(const TSSize& size) {
  const float longer = std::max(size.w, size.h);
  if (longer <= kSmallPoolSide) return kSmallPool;
  if (longer <= kMediumPoolSide) return kMediumPool;
  return kLargePool;
}

Bitmap* BitmapManager::FindCached(const string16& url, const TSSize& requested_size) {
  // A local thumbnail is the platform's, whatever size is asked for.
  const bool any_size = StartsWithIgnoreCase(url, kThumbnailUrlPrefix);
  auto range = bitmapsByUrl_.equal_range(url);
  for (auto it = range.first; it != range.second; ++it) {
    Bitmap* bitmap = it->second;
    if (bitmap->dying_) continue;
    if (any_size) {
      // Shared at any size.
    } else if (bitmap->state() == Bitmap::kStateLoading && bitmap->size_.w <= 0.0f) {
      // Not decoded yet: what it becomes depends on the size it was asked
      // for, so only a request for that size may share it. Otherwise a
      // request would get a smaller picture than it asked for whenever a
      // smaller load of the URL happened to be under way.
      if (!NearlySameSize(bitmap->requestedSize_, requested_size)) continue;
    } else {
      // The size this request would decode the same image to; a failed
      // bitmap has zero sizes and matches every request.
      const TSSize wanted = ScaleToFit(bitmap->sourceSize_, requested_size, false, 1.0f);
      if (!NearlySameSize(wanted, bitmap->size_)) continue;
    }
    if (bitmap->parked_) RemoveFromPool(bitmap);
    return bitmap;
  }
  return nullptr;
}

Bitmap* BitmapManager::FindBytesSource(const string16& url) {
  if (StartsWithIgnoreCase(url, kThumbnailUrlPrefix)) return nullptr;
  auto range = bitmapsByUrl_.equal_range(url);
  for (auto it = range.first; it != range.second; ++it) {
    Bitmap* bitmap = it->second;
    if (bitmap->state() != Bitmap::kStateLoading || bitmap->dying_ || bitmap->fetcher_) continue;
    const bool fetching = bitmap->request_ != nullptr && bitmap->request_->GetListener() == bitmap;
    if (bitmap->body_ || fetching ||
        std::find(fetchQueue_.begin(), fetchQueue_.end(), bitmap) != fetchQueue_.end()) {
      return bitmap;
    }
  }
  return nullptr;
}

void BitmapManager::WaitForBytes(Bitmap* bitmap, Bitmap* source) {
  if (source->body_) {
    bitmap->body_ = source->body_;
    bitmap->contentType_ = source->contentType_;
    bitmap->hasContentType_ = source->hasContentType_;
    bitmap->waitTime_ = source->waitTime_;
    bitmap->fetchTime_ = source->fetchTime_;
    PushDecode(bitmap);
    return;
  }
  bitmap->fetcher_ = BitmapPtr(source);
  bitmap->expectedLength_ = source->expectedLength_;
  source->waiting_.push_back(bitmap);
}

void BitmapManager::Register(Bitmap* bitmap) {
  // A multimap inserts after the equal keys already present.
  bitmapsByUrl_.emplace(bitmap->url_, bitmap);
}

void BitmapManager::Unregister(Bitmap* bitmap) {
  // Bitmaps made by the program were never registered; a failed empty URL
  // was, and goes like any failed bitmap.
  auto range = bitmapsByUrl_.equal_range(bitmap->url_);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == bitmap) {
      bitmapsByUrl_.erase(it);
      return;
    }
  }
}

void BitmapManager::QueueFetch(Bitmap* bitmap) {
  bitmap->waitTime_ = GetCurrentTimeSeconds();
  if (fetchQueue_.empty()) {
    ThreadQueue::Main()->Post([this] {
      std::lock_guard<std::recursive_mutex> lock(lock_);
      StartPendingFetches();
    });
  }
  fetchQueue_.push_front(bitmap);
}

void BitmapManager::StartPendingFetches() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  while (!fetchQueue_.empty() && inFlight_.size() < kMaxFetches) {
    Bitmap* bitmap = fetchQueue_.back();
    fetchQueue_.pop_back();
    if (StartsWithIgnoreCase(bitmap->url_, kThumbnailUrlPrefix)) {
      inFlight_.insert(bitmap);
      PushDecode(bitmap);
      continue;
    }
    HttpRequest* request = HttpRequest::Create(u"GET", bitmap->url_);
    if (!request) {
      bitmap->FailWithWaiting();
      continue;
    }
    if (!bitmap->referer_.empty()) request->SetRequestHeader(u"Referer", bitmap->referer_);
    request->SetListener(bitmap);
    bitmap->request_ = request;
    // In flight before the start, so that a listener call made from inside
    // Start finds it there.
    bitmap->fetchTime_ = GetCurrentTimeSeconds();
    inFlight_.insert(bitmap);
    if (!request->Start()) {
      inFlight_.erase(bitmap);
      request->Release();
      bitmap->request_ = nullptr;
      bitmap->FailWithWaiting();
    }
  }
}

int BitmapManager::DecodeThreadCount() {
  // A thread per core but one, up to one per decode that can be in flight.
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp<unsigned>(cores > 1 ? cores - 1 : 1, 1, kMaxFetches));
}

void BitmapManager::PushDecode(Bitmap* bitmap) { worker_->Push(BitmapPtr(bitmap)); }

void BitmapManager::RemoveFromPool(Bitmap* bitmap) {
  std::deque<Bitmap*>& pool = pools_[PoolFor(bitmap->size_)];
  auto it = std::find(pool.begin(), pool.end(), bitmap);
  if (it != pool.end()) pool.erase(it);
  bitmap->parked_ = false;
}

void BitmapManager::Park(Bitmap* bitmap) {
  const Pool which = PoolFor(bitmap->size_);
  std::deque<Bitmap*>& pool = pools_[which];
  if (pool.size() >= kPoolCapacity[which]) {
    Bitmap* oldest = pool.back();
    pool.pop_back();
    oldest->parked_ = false;
    Unregister(oldest);
    oldest->PostDestroy();
  }
  pool.push_front(bitmap);
  bitmap->parked_ = true;
}

void BitmapManager::DeliverResults() {
  Worker::ResultQueue results;
  worker_->TakeResults(&results);
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    for (auto& [bitmap, result] : results) {
      if (bitmap->request_) {
        bitmap->request_->Release();
        bitmap->request_ = nullptr;
      }
      inFlight_.erase(bitmap.get());
      bitmap->state_ = result;
      bitmap->SignalDone(bitmap.get());
    }
  }
  results.clear();  // Drops the worker's references; may park or delete.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!fetchQueue_.empty()) StartPendingFetches();
}

Bitmap::State BitmapManager::Decode(const BitmapPtr& bitmap) {
  DecodedImage image;
  // Taken under the lock: a later load of the URL may still be copying it.
  std::shared_ptr<const std::vector<char>> body;
  {
    std::lock_guard<std::recursive_mutex> lock(Instance()->lock_);
    body = std::move(bitmap->body_);
  }
  if (!body) {
    if (!DecodeThumbnailUrl(bitmap->url_, &image)) return Bitmap::kStateFailed;
  } else {
    const bool ok = DecodeFetchedImage(
        reinterpret_cast<const uint8_t*>(body->data()), body->size(), bitmap->url_,
        bitmap->hasContentType_ ? &bitmap->contentType_ : nullptr, bitmap->requestedSize_, &image);
    if (!ok) return Bitmap::kStateFailed;
  }
  bitmap->stereo_ = image.stereo;
  const bool has_source = image.sourceSize.w > 0 || image.sourceSize.h > 0;
  bitmap->StorePixels(image.buffer, true, has_source ? &image.sourceSize : nullptr);
  return Bitmap::kStateLoaded;
}

}  // namespace tesselo
