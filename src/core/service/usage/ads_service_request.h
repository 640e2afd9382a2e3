// The wall's ad columns from the ads service: for one feed, an AdsRequest
// record is posted, the reply is read as an RSS or Media RSS document whose
// items become the feed's ads, and they are handed to the wall one column at
// a time. It asks again while the wall wants more columns than are queued,
// sends back the service's continuation token, and stops asking once the
// service runs out, fails or takes longer than a second.
#ifndef VISTRAMA_CORE_SERVICE_USAGE_ADS_SERVICE_REQUEST_H_
#define VISTRAMA_CORE_SERVICE_USAGE_ADS_SERVICE_REQUEST_H_

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/async_timer.h"
#include "core/foundation/http_request.h"
#include "core/foundation/string16.h"
#include "core/service/usage/usage_sources.h"
#include "core/ui/screen/ad_request.h"

namespace tesselo {

// Main thread only. Made by AdsServiceRequestMaker for the wall, which ends
// it with Destroy; the object is deleted later from the main queue. States:
// idle, in flight (one request and the timeout timer running), exhausted
// (final: a short reply, a failure or a timeout); after Destroy, dead: no
// request, no timer, no listener call.
class AdsServiceRequest : public AdRequest {
 public:
  // How long a request may take before the wall gives up on ads.
  static constexpr double kTimeoutSeconds = 1.0;
  // A reply queues at most the ads asked for plus less than one column
  // more. A longer continuation token is not kept (nor sent back).
  static constexpr size_t kMaxTokenBytes = 4096;

  // No request is sent yet. `wall_rows` and the placement give the ads per
  // column (GetAdRowCount; 0: none is ever asked for).
  AdsServiceRequest(const ContentFeedPtr& feed,
                    const ClientConfig_FeedConfig_AdPlacement& placement, int wall_rows,
                    const UsageSources& sources = {});

  // AdRequest.
  void SetListener(Listener* listener) override;
  // Wants `columns` columns queued; sends when none is in flight, `columns`
  // is above 0 and the request is not exhausted.
  void RequestAds(int columns) override;
  // Complete columns queued, plus a partial one once exhausted.
  int GetAvailableColumns() const override;
  bool IsExhausted() const override { return exhausted_; }
  // Moves up to one column's ads from the front of the queue to `column`.
  bool TakeColumn(std::vector<ContentItemPtr>* column) override;
  // Cancels the request in flight, drops the listener and the timer, and
  // deletes the object from a later main-queue task.
  void Destroy() override;

  int ads_per_column() const { return adsPerColumn_; }
  int ads_requested() const { return adsRequested_; }
  int wanted_columns() const { return wantedColumns_; }
  const std::string& continuation_token() const { return continuationToken_; }
  size_t queued() const { return queue_.size(); }
  bool in_flight() const { return request_ != nullptr; }

 private:
  // Forwards the request's state changes to its owner.
  class HttpRequestListener : public HttpRequest::Listener {
   public:
    explicit HttpRequestListener(AdsServiceRequest* owner) : owner_(owner) {}
    void OnHttpRequestStateChanged(HttpRequest* request) override;

   private:
    AdsServiceRequest* const owner_;
  };

  // Released by Destroy's posted task only (or, by the wall, never: it
  // always calls Destroy).
  ~AdsServiceRequest() override;

  void SendRequest();
  void OnResponse(HttpRequest* request);
  // Reads the reply; false when it is no feed document.
  bool TakeReply(HttpRequest* request, std::vector<ContentItemPtr>* items);
  void Fail();
  void OnTimeout();
  void NotifyListener();
  // Cancels and releases the request in flight, if any.
  void DropRequest();

  string16 url_;
  ContentFeedPtr feed_;
  ClientConfig_FeedConfig_AdPlacement placement_;
  int wallRows_;
  Listener* listener_ = nullptr;
  int wantedColumns_ = 0;
  int adsPerColumn_;
  HttpRequest* request_ = nullptr;
  HttpRequestListener httpListener_{this};
  int adsRequested_ = 0;
  std::string continuationToken_;
  bool exhausted_ = false;
  std::deque<ContentItemPtr> queue_;
  std::unique_ptr<AsyncTimer> timeoutTimer_;
  UsageSources sources_;
  bool dead_ = false;
};

// Main thread only. Engine start-up installs the process's maker unless a
// maker is installed already.
class AdsServiceRequestMaker : public AdRequestMaker {
 public:
  // The process's maker over the process's sources; never freed.
  static AdsServiceRequestMaker* Instance();

  explicit AdsServiceRequestMaker(const UsageSources& sources = {}) : sources_(sources) {}

  AdRequest* Create(const ContentFeedPtr& feed,
                    const ClientConfig_FeedConfig_AdPlacement& placement, int rows) override;

 private:
  UsageSources sources_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_USAGE_ADS_SERVICE_REQUEST_H_
