// Bitmaps: images held as 32-bit pixels, fetched from a URL, read from an
// engine resource or made by the program, and the process-wide manager that
// shares, fetches, decodes and recycles the ones loaded by URL.
//
// Threads: bitmaps of a URL or a resource are loaded, fetched, delivered and
// signalled on the main thread. A bitmap made from pixels (CreateFromBuffer,
// CreateBlank, CreateSolidColor) may be made and filled on any one thread
// before it is first drawn: the text renderer makes its glyph pages on the
// thread that lays out text. The decode worker's threads (a few, each on
// another bitmap, newest request first) store pixels (under the manager
// lock). Any thread may drop a reference; the last one is handled
// under the manager lock and deletion is always posted to ThreadQueue::Main.
//
// Lifecycle of a URL bitmap: loading (registered, in the fetch queue) -> in
// flight (request running, or a "thumbnail:" URL waiting for the worker) ->
// decode queue -> loaded or failed when the result is delivered. At count 0 a
// loading bitmap is cancelled and deleted, a loaded one is parked in a recycle
// pool (unless kBitmapNoCache, then deleted), a failed one is deleted so that
// a later load tries the URL again.
//
// One fetch per URL: a load that finds no bitmap of its size but another
// bitmap of the URL waiting for its bytes (queued, fetching, or fetched and
// not yet decoding) waits for those bytes instead of fetching again, and
// decodes them at its own size. The bytes go when the last of them decodes.
#ifndef VISTRAMA_CORE_RENDER_BITMAP_H_
#define VISTRAMA_CORE_RENDER_BITMAP_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/foundation/http_request.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/render/bitmap_buffer.h"
#include "core/render/decode_worker.h"
#include "core/render/geometry.h"
#include "core/render/mip_textures.h"
#include "core/render/quad.h"
#include "core/render/stats_log.h"

namespace tesselo {

class Bitmap;
class BitmapManager;
using BitmapPtr = boost::intrusive_ptr<Bitmap>;

void intrusive_ptr_add_ref(Bitmap* bitmap);
void intrusive_ptr_release(Bitmap* bitmap);

class Bitmap final : public HttpRequest::Listener {
 public:
  enum State { kStateLoading = 0, kStateLoaded = 1, kStateFailed = 2 };

  enum Flags : uint32_t {
    kBitmapMipmaps = 1,     // Build reduced levels 1 to 4.
    kBitmapKeepPixels = 2,  // The platform texture keeps the level's buffer.
    kBitmapFillLevels = 4,  // From a buffer: fill the reduced levels at once.
    kBitmapNoCache = 8,     // By URL: bypass the cache, unique URL, never parked.
  };

  static constexpr int kMaxLevels = MipChain::kMaxLevels + 1;

  // An observer of bitmaps; one delegate may observe several.
  class Delegate : public sigslot::has_slots<> {
   public:
    virtual void OnBitmapLoaded(Bitmap* bitmap) = 0;
    virtual void OnBitmapFailed(Bitmap* bitmap) {}

    // Connects OnBitmapDone to a bitmap that is still loading; a null,
    // loaded or failed bitmap connects nothing (the caller checks the state).
    void ObserveBitmap(const BitmapPtr& bitmap);
    // Calls OnBitmapLoaded or OnBitmapFailed by the bitmap's state; ignores
    // null and loading bitmaps.
    void OnBitmapDone(Bitmap* bitmap);
  };

  // Emitted once, on the main thread, when a load ends (loaded or failed).
  sigslot::signal1<Bitmap*> SignalDone;
  // Emitted while a fetch runs, only when progress is wanted.
  sigslot::signal1<Bitmap*> SignalProgress;

  // Never null: a shared bitmap of the same URL and a compatible size, or a
  // new one whose fetch is queued. An empty URL gives a failed bitmap at once
  // (no signal). Main thread.
  static BitmapPtr Load(const string16& url, const string16& referer, const TSSize& requested_size,
                        uint32_t flags);
  // Empty referer, requested size GetMaxDecodeSize().
  static BitmapPtr Load(const string16& url, uint32_t flags);
  // An engine resource decoded at full size on the first call and shared
  // afterwards; null when the file cannot be read (then and later).
  static BitmapPtr LoadResource(const string16& name);
  // Loaded bitmaps made by the program; not registered under any URL. Null
  // only when the pixels cannot be allocated.
  static BitmapPtr CreateFromBuffer(const BitmapBufferPtr& buffer, bool copy, uint32_t flags);
  static BitmapPtr CreateBlank(const TSSize& size, uint32_t flags);
  static BitmapPtr CreateSolidColor(const TSSize& size, float red, float green, float blue,
                                    float alpha);

  // Pixel access for drawers.
  BitmapBufferPtr GetLevelBuffer(int level) const;
  void ClearPixels();
  // Copies `buffer` into level 0 unless it is level 0, then marks every
  // window texture dirty. The reduced levels are not recomputed.
  void UpdatePixels(const BitmapBufferPtr& buffer);
  // Level 0 becomes `buffer`, sizes and texture coordinates follow it, and
  // the reduced levels are rebuilt (filled when `fill`), then every window
  // texture is marked dirty. Any thread until the bitmap is first drawn, main
  // thread after; the fields are stored under the manager lock.
  void SetPixels(const BitmapBufferPtr& buffer, bool fill);
  // Rebuilds levels 1 to 4 from level 0 (kBitmapMipmaps, both sides >= 16).
  void BuildMipLevels(bool fill);
  // Marks every level of every window texture for upload: each window
  // uploads the whole image again when it next draws the bitmap.
  void MarkLevelsDirty();
  // The same for one rectangle of level-0 pixels: each window uploads only
  // that part (of every level) again. Main thread.
  void MarkRectDirty(const TSRect& rect);

  // Records the outcome once for the URL's host; nothing while loading.
  void RecordLoadStats(StatsLog* log, ItemRole role);

  const string16& url() const { return url_; }
  const string16& referer() const { return referer_; }
  TSSize size() const;
  TSSize source_size() const;
  TSSize requested_size() const { return requestedSize_; }
  State state() const { return static_cast<State>(state_.load()); }
  // The running fetch of this bitmap's bytes: its own, or the one of the
  // bitmap whose bytes it waits for; null before and after. Main thread.
  HttpRequest* request() const;
  int32_t expected_length() const { return expectedLength_; }
  bool progress_wanted() const { return progressWanted_; }
  void set_progress_wanted(bool wanted) { progressWanted_ = wanted; }
  bool parked() const { return parked_; }
  uint32_t flags() const { return flags_; }
  bool stereo() const { return stereo_.load(); }
  int level_count() const;
  bool levels_built_empty() const { return textures_.chain().levelsBuiltEmpty; }
  int power_of_two() const { return powerOfTwo_; }
  const TexQuad& tex_coords() const { return texCoords_; }
  // Seconds the fetch waited in the queue and took, once fetched.
  double wait_time() const { return waitTime_; }
  double fetch_time() const { return fetchTime_; }
  int32_t ref_count() const { return refCount_.load(); }
  // The level chain and its textures in every window that drew it; the
  // records go with the bitmap. Main thread for the texture side.
  MipTextureSet* textures() { return &textures_; }

  // Bitmaps alive in the process (for leak checks in tests).
  static int live_count();

  // HttpRequest::Listener.
  void OnHttpRequestDataReceived(HttpRequest* request) override;
  void OnHttpRequestStateChanged(HttpRequest* request) override;

 private:
  friend class BitmapManager;
  friend void intrusive_ptr_add_ref(Bitmap* bitmap);
  friend void intrusive_ptr_release(Bitmap* bitmap);

  Bitmap(const string16& url, const string16& referer, const TSSize& requested_size, uint32_t flags,
         State state);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  void OnLastRelease();
  // Empties the list of bitmaps waiting for this one's bytes into `waiting`
  // and their references to this one into `references`, which the caller
  // drops once it is done with this bitmap. Manager lock held.
  void TakeWaiting(std::vector<Bitmap*>* waiting, std::vector<BitmapPtr>* references);
  // The fetch brought no bytes: the waiting bitmaps fail, then this one.
  // Manager lock held.
  void FailWithWaiting();
  // SetPixels with the source size of a scaled decode (null: the buffer's).
  void StorePixels(const BitmapBufferPtr& buffer, bool fill, const TSSize* source_size);
  void Fail();
  // Posts the deletion to the main thread.
  void PostDestroy();

  std::atomic<int32_t> refCount_{0};
  string16 url_;
  string16 referer_;
  TSSize size_;        // Guarded by the manager lock while loading.
  TSSize sourceSize_;  // Guarded by the manager lock while loading.
  TSSize requestedSize_;
  std::atomic<int32_t> state_;
  HttpRequest* request_ = nullptr;
  int32_t expectedLength_ = -1;
  bool progressWanted_ = false;
  bool parked_ = false;
  bool dying_ = false;  // Unregistered and its deletion posted.
  // Levels, level count and the per-window texture records.
  MipTextureSet textures_;
  uint32_t flags_ = 0;
  std::atomic<bool> stereo_{false};
  int powerOfTwo_ = 0;
  TexQuad texCoords_;
  double waitTime_ = 0.0;
  double fetchTime_ = 0.0;
  bool statsRecorded_ = false;
  // The fetched body and its "Content-Type", taken from the request on the
  // main thread before the bitmap goes to the decode worker; shared by the
  // bitmaps of the URL that decode it at other sizes. Guarded by the manager
  // lock: the worker takes it when it starts the decode.
  std::shared_ptr<const std::vector<char>> body_;
  string16 contentType_;
  bool hasContentType_ = false;
  // The bitmap whose fetch brings this one's bytes (a counted reference, so
  // that the fetch outlives its own users while others wait), and the
  // bitmaps waiting for this one's fetch. Guarded by the manager lock.
  BitmapPtr fetcher_;
  std::vector<Bitmap*> waiting_;
};

// The process-wide record of bitmaps loaded by URL. Created once, never
// destroyed.
class BitmapManager {
 public:
  enum Pool { kSmallPool = 0, kMediumPool = 1, kLargePool = 2 };

  static constexpr size_t kMaxFetches = 6;
  static constexpr size_t kPoolCapacity[3] = {96, 32, 8};
  static constexpr float kSmallPoolSide = 32.0f;
  static constexpr float kMediumPoolSide = 512.0f;

  // Creates the manager and starts the decode worker; later calls return
  // the same manager.
  static BitmapManager* Create();
  static BitmapManager* Instance() { return Create(); }

  // Resolves an engine resource name to a file path. Null (the default)
  // makes LoadResource give null without remembering it.
  using ResourcePathResolver = string16 (*)(const string16& name);
  static void SetResourcePathResolver(ResourcePathResolver resolver);
  // Tests only: forgets the decoded resources and the remembered failures;
  // bitmaps already handed out stay valid.
  static void ForgetResourcesForTesting();

  // Inspection, main thread.
  size_t in_flight_count();
  size_t queued_fetch_count();
  bool IsInFlight(const Bitmap* bitmap);
  bool IsQueued(const Bitmap* bitmap);
  // The pool's bitmaps, newest first.
  std::vector<const Bitmap*> PoolContents(Pool pool);
  // How many bitmaps are registered under exactly `url`.
  size_t RegisteredCount(const string16& url);

  static Pool PoolFor(const TSSize& size);

  // How many threads decode: one per core but one, at most kMaxFetches (as
  // many decodes as can be in flight), at least one. Any thread.
  static int DecodeThreadCount();

 private:
  friend class Bitmap;
  using Worker = DecodeWorker<BitmapPtr, Bitmap::State>;

  BitmapManager();
  ~BitmapManager() = delete;

  Bitmap* FindCached(const string16& url, const TSSize& requested_size);
  // A loading bitmap of `url` whose bytes are still to come or not yet
  // taken by the decoder; null when there is none.
  Bitmap* FindBytesSource(const string16& url);
  // `bitmap` (new, registered) gets its bytes from `source`: at once when
  // they are there, else when its fetch ends.
  void WaitForBytes(Bitmap* bitmap, Bitmap* source);
  void Register(Bitmap* bitmap);
  void Unregister(Bitmap* bitmap);
  void QueueFetch(Bitmap* bitmap);
  void StartPendingFetches();
  void RemoveFromPool(Bitmap* bitmap);
  void Park(Bitmap* bitmap);
  void DeliverResults();
  void PushDecode(Bitmap* bitmap);
  static Bitmap::State Decode(const BitmapPtr& bitmap);

  std::recursive_mutex lock_;
  std::multimap<string16, Bitmap*> bitmapsByUrl_;
  std::map<string16, BitmapPtr> resources_;
  // New entries at the front, taken from the back.
  std::deque<Bitmap*> fetchQueue_;
  std::set<Bitmap*> inFlight_;
  // Parked bitmaps, newest at the front; they hold no references.
  std::deque<Bitmap*> pools_[3];
  Worker* worker_ = nullptr;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_BITMAP_H_
