// Layout requests: jobs that do the slow halves of the layout engine (style
// sheet transforms, layout parsing, measurement) on the style-sheet pool and
// hand their results back on the main thread.
//
// Ownership: the owner makes a request with new and gives it up with
// Release; a started job ends in exactly one Complete on the main thread.
// Whichever of the two comes second deletes the request, so neither side ever
// deletes it directly; a request released before it was started has no job
// and is deleted by the Release.
#ifndef VISTRAMA_CORE_LAYOUT_LAYOUT_REQUEST_H_
#define VISTRAMA_CORE_LAYOUT_LAYOUT_REQUEST_H_

#include <atomic>

#include "core/foundation/string16.h"

namespace vistrama_layout {

// The layout display states, indexed by state (0 to 6).
constexpr int kLayoutStateCount = 7;
extern const tesselo::char16* const kLayoutStateNames[kLayoutStateCount];
constexpr int kLayoutStatePlaceholder = 1;

class LayoutRequest {
 public:
  class Listener {
   public:
    // Main thread. The request's results are valid during the call; the
    // listener may release the request inside it.
    virtual void OnLayoutRequestComplete(LayoutRequest* request) = 0;

   protected:
    ~Listener() = default;
  };

  LayoutRequest() = default;
  LayoutRequest(const LayoutRequest&) = delete;
  LayoutRequest& operator=(const LayoutRequest&) = delete;

  // Main thread. The listener is not owned; set it once, before the start.
  void set_listener(Listener* listener) { listener_ = listener; }

  // The owner gives the request up and never touches it again: no callback
  // comes afterwards. Deletes it at once when it was never started or its job
  // has completed, else leaves that to the completion. Main thread.
  void Release();

  // Tells the listener, then deletes the request when the owner has released
  // it (maybe inside the callback), else leaves the deletion to the release.
  // Main thread.
  virtual void Complete();

 protected:
  // Only Release and Complete delete a request.
  virtual ~LayoutRequest();

  // Called by each kind's Start before its job can complete: from then on
  // the completion, not the release alone, frees the request. Main thread.
  void BeginJob() { running_.store(true, std::memory_order_release); }

  // Posts Complete to the main queue. Any thread.
  void PostComplete();

  // While the job runs (before Complete): the owner has given it up, so the
  // rest of the work can be skipped. Any thread.
  bool released() const { return !running_.load(std::memory_order_acquire); }

  Listener* listener_ = nullptr;  // main thread; null after release
  // True from the start of the job until the first of release and
  // completion; the one field a worker reads while the main thread writes it.
  std::atomic<bool> running_{false};
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_LAYOUT_REQUEST_H_
