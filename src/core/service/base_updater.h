// Base of the service client's updaters: long-lived objects that build one
// kind of service record, post it, judge the reply and act on it, some on a
// repeating timer. It owns the requests in flight and the timer, and holds
// the one rule by which a finished request is a success or a failure.
//
// Every service request is made the same way: the address is
// FargroveConfig::GetServiceUrl of a service (kept in url_); HttpRequest::
// Create("POST", url) (null: nothing is sent); the request goes into
// pending_ with the updater as its listener; then its headers, in the letter
// case the service expects; then the encoded record through SetRequestBody.
//
// The updaters and their constructor arguments (reply kind, body required,
// timer interval):
//   FargroveConfigUpdater      kResponseBytes  1  60 s
//   FargroveWelcomeUpdater     kResponseBytes  1  none
//   FargroveUninstallUpdater   kResponseBytes  0  none
//   OrphanedLogUpdater         kResponseBytes  0  60 s
//   SharedLogUploader          kResponseBytes  0  60 s
//   StatsLogUpdater            kResponseBytes  0  none
#ifndef VISTRAMA_CORE_SERVICE_BASE_UPDATER_H_
#define VISTRAMA_CORE_SERVICE_BASE_UPDATER_H_

#include <memory>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/http_request.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"

namespace tesselo {

// Main thread only. An updater made with new may end itself through
// DeleteWhenIdle; one deleted otherwise cancels and releases its pending
// requests without calling OnSuccess or OnFailure for them.
class BaseUpdater : public HttpRequest::Listener {
 public:
  enum ResponseKind {
    kResponseXml = 0,    // the body is parsed as an XML document
    kResponseBytes = 1,  // the body is taken as bytes
  };

  // `body_required` 0 lets an empty reply count as a success. With an
  // interval above 0 the timer starts at once.
  BaseUpdater(int response_kind, int body_required, float interval_seconds);

  // HttpRequest::Listener: a finished request is judged, released and
  // removed from pending_; then the updater deletes itself when
  // DeleteWhenIdle asked for it and none is pending. A finished request that
  // is not pending is only released.
  void OnHttpRequestStateChanged(HttpRequest* request) override;

  // Stops and deletes the timer, then cancels and releases every pending
  // request in order.
  virtual ~BaseUpdater();

  // Does the job now (start-up or the host asks).
  virtual void Update() = 0;
  // DestroyTimer; a later StartTimer makes a new timer. A tick already
  // posted still runs.
  virtual void StopTimer();

  // Makes the repeating timer when there is none (nothing when the interval
  // is 0 or less), then starts it. Each tick posts OnTimer to the main queue;
  // a tick posted before the updater is deleted does not run.
  void StartTimer();
  void DestroyTimer();

  // Deletes the updater now when nothing is pending; otherwise once the last
  // pending request has been handled (after its OnSuccess or OnFailure).
  void DeleteWhenIdle();

 protected:
  // One tick of the timer, on the main thread.
  virtual void OnTimer() = 0;
  // A request succeeded: `root` is the reply's document element for
  // kResponseXml, null otherwise; `text` the reply decoded as text; `body`
  // its bytes. May start requests and call DeleteWhenIdle, but not delete
  // the updater.
  virtual void OnSuccess(const DomNodePtr& root, const string16& text,
                         const std::vector<char>& body) = 0;
  // A request failed: `status` is the HTTP status, 0 when none is known. As
  // OnSuccess for what it may do.
  virtual void OnFailure(const string16& text, int status) = 0;

  // Starts `request` with `body` as its upload (an empty body included).
  // True when it started. A refused start never finishes: the request is
  // removed from pending_ and released at once (the caller must not use it
  // again), and OnFailure("", 0) follows from the main queue.
  bool SetRequestBody(HttpRequest* request, const std::vector<char>& body);
  // A usage-log upload: `request` joins pending_ with this updater as its
  // listener, gets "Content-Type" "binary/octet-stream", "Content-Encoding"
  // "gzip" and "Connection" "close", in this order, and starts with the
  // gzip-compressed `body` (SetRequestBody).
  bool StartLogUpload(HttpRequest* request, const std::vector<char>& body);

  std::unique_ptr<AsyncTimer> timer_;
  // Started by this updater and not yet finished, in start order; owned
  // until released.
  std::vector<HttpRequest*> pending_;
  float interval_;
  int bodyRequired_;
  // The service address of the latest request.
  string16 url_;
  int responseKind_;
  bool deleteWhenIdle_ = false;

 private:
  // The timer's callback, on whatever thread it fires: it only posts.
  static void OnTimerFired(const WeakPtr<BaseUpdater>& updater);
  // Calls OnSuccess or OnFailure for a finished request.
  void Judge(HttpRequest* request);
  // Deletes the updater when DeleteWhenIdle asked for it and none is
  // pending; true when it did.
  bool DeleteIfIdleAndAsked();

  WeakPtrFactory<BaseUpdater> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_BASE_UPDATER_H_
