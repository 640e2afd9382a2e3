#include "core/service/usage/ads_service_request.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/feeds/rss_content_feed.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/render/stats_log.h"
#include "core/service/fargrove_config.h"
#include "core/service/message_files.h"
#include "core/ui/screen/fargrove_feed_config.h"

// Ownership: request_ is the one owner of the request in flight. Every path
// that ends it (completion, timeout, Destroy) clears request_ first and then
// releases it, and a completion for a request that is not request_ is
// ignored, so a late or synchronous completion can never release it twice.

namespace tesselo {
namespace {

// The element of the ads schema that holds the continuation token, in the
// namespace of the vendor's first host; none when the build names no host.
DomNodePtr FindTokenElement(const DomNodePtr& root) {
  const string16 host = GetVendorHost();
  if (root == nullptr || host.empty()) return nullptr;
  DomNodePtr channel = root->GetFirstChildElement();
  while (channel != nullptr && channel->GetLocalName() != u"channel") {
    channel = channel->GetNextSiblingElement();
  }
  if (channel == nullptr) return nullptr;
  const string16 schema = u"http://" + host + u"/schema/2008-07";
  for (DomNodePtr child = channel->GetFirstChildElement(); child != nullptr;
       child = child->GetNextSiblingElement()) {
    if (child->HasExpandedName(schema, u"alreadyServed")) return child;
  }
  return nullptr;
}

}  // namespace

void AdsServiceRequest::HttpRequestListener::OnHttpRequestStateChanged(HttpRequest* request) {
  owner_->OnResponse(request);
}

AdsServiceRequest::AdsServiceRequest(const ContentFeedPtr& feed,
                                     const ClientConfig_FeedConfig_AdPlacement& placement,
                                     int wall_rows, const UsageSources& sources)
    : feed_(feed),
      placement_(placement),
      wallRows_(wall_rows),
      adsPerColumn_(std::max(0, GetAdRowCount(placement, wall_rows))),
      timeoutTimer_(AsyncTimer::Create([this] { OnTimeout(); }, false, kTimeoutSeconds)),
      sources_(sources) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

AdsServiceRequest::~AdsServiceRequest() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DropRequest();
}

void AdsServiceRequest::SetListener(Listener* listener) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!dead_) listener_ = listener;
}

void AdsServiceRequest::RequestAds(int columns) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (dead_) return;
  wantedColumns_ = std::max(0, columns);
  if (request_ == nullptr && wantedColumns_ != 0 && !exhausted_) SendRequest();
}

int AdsServiceRequest::GetAvailableColumns() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (adsPerColumn_ == 0) return 0;
  const size_t per_column = static_cast<size_t>(adsPerColumn_);
  size_t columns = queue_.size() / per_column;
  if (exhausted_ && queue_.size() % per_column != 0) ++columns;
  return static_cast<int>(std::min<size_t>(columns, INT32_MAX));
}

bool AdsServiceRequest::TakeColumn(std::vector<ContentItemPtr>* column) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (dead_ || GetAvailableColumns() == 0) return false;
  for (int k = 0; k < adsPerColumn_ && !queue_.empty(); ++k) {
    column->push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
  return true;
}

void AdsServiceRequest::Destroy() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (dead_) return;
  dead_ = true;
  DropRequest();
  listener_ = nullptr;
  timeoutTimer_.reset();
  // Later: Destroy may come from inside one of this object's own calls.
  ThreadQueue::Main()->Post([this] { delete this; });
}

void AdsServiceRequest::DropRequest() {
  HttpRequest* request = request_;
  request_ = nullptr;
  if (request == nullptr) return;
  request->SetListener(nullptr);
  request->Cancel();
  request->Release();
}

void AdsServiceRequest::SendRequest() {
  if (dead_ || adsPerColumn_ == 0) return;
  SharedStatsLog* log = SharedStatsLog::Get();
  log->RecordServiceRequestStart(kServiceFargroveAds);
  AdsRequest record;
  log->FillClientInfo(record.mutable_client_info());
  if (!continuationToken_.empty()) record.set_continuation_token(continuationToken_);
  adsRequested_ =
      static_cast<int>(std::min<int64_t>(int64_t{adsPerColumn_} * wantedColumns_, INT32_MAX));
  AdsRequest_WallAds* wall = record.mutable_wall_ads();
  wall->set_num_ads_requested(adsRequested_);
  // The stored URL: GetUri would put "jsfeed:" in front of a script feed's.
  wall->set_feed_uri(feed_ != nullptr ? Utf16ToUtf8(feed_->GetUrl()) : std::string());
  wall->set_num_rows(wallRows_);
  wall->set_starting_phase(static_cast<int>(queue_.size() % static_cast<size_t>(adsPerColumn_)));
  *wall->mutable_ad_placement() = placement_;
  wall->mutable_ad_placement()->clear_percent();
  std::vector<char> bytes;
  SerializeMessage(&bytes, record);

  url_ = sources_.GetConfig()->GetServiceUrl(kServiceFargroveAds);
  request_ = url_.empty() ? nullptr : HttpRequest::Create(u"POST", url_);
  if (request_ == nullptr) {
    Fail();
    return;
  }
  request_->SetRequestHeader(u"Content-type", u"binary/octet-stream");
  request_->SetListener(&httpListener_);
  if (!request_->StartWithData(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    DropRequest();
    Fail();
    return;
  }
  timeoutTimer_->Start();
}

bool AdsServiceRequest::TakeReply(HttpRequest* request, std::vector<ContentItemPtr>* items) {
  uint32_t status = 0;
  if (!request->GetStatusCode(&status) || status == 0 || status >= 400) return false;
  const std::vector<char>* buffer = request->GetResponseBuffer();
  if (buffer == nullptr) return false;
  const DomDocumentPtr document =
      DomDocument::ParseXml(std::string_view(buffer->data(), buffer->size()), u"", 0);
  if (document == nullptr) return false;
  RssFeedData data;
  if (!ParseRssDocument(document, url_, &data)) return false;
  // The token keeps its value when the reply has none (or one too long to
  // be the service's).
  if (const DomNodePtr token = FindTokenElement(document->GetDocumentElement())) {
    std::string text = Utf16ToUtf8(token->GetTextContent());
    if (text.size() <= kMaxTokenBytes) continuationToken_ = std::move(text);
  }
  *items = std::move(data.items);
  return true;
}

void AdsServiceRequest::OnResponse(HttpRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Not the current request: whoever dropped it has released it.
  if (dead_ || request != request_ || request->GetState() != HttpRequest::kStateDone) return;
  if (timeoutTimer_) timeoutTimer_->Stop();
  request_ = nullptr;
  std::vector<ContentItemPtr> items;
  if (!TakeReply(request, &items)) {
    Fail();
    request->Release();
    return;
  }
  const int before = GetAvailableColumns();
  // A reply of thousands of items does not grow the queue past what was
  // asked for; a reply that runs a little past it, ending inside a column,
  // keeps that part column, which the next request's phase accounts for.
  const size_t keep =
      std::min(items.size(), static_cast<size_t>(std::max(0, adsRequested_)) + (adsPerColumn_ - 1));
  for (size_t k = 0; k < keep; ++k) {
    items[k]->feed_ = feed_;
    queue_.push_back(std::move(items[k]));
  }
  SharedStatsLog::Get()->RecordServiceSuccess(kServiceFargroveAds);
  if (items.size() < static_cast<size_t>(std::max(0, adsRequested_))) {
    exhausted_ = true;
  } else if (GetAvailableColumns() < wantedColumns_) {
    SendRequest();
  }
  if (GetAvailableColumns() != before || exhausted_) NotifyListener();
  request->Release();
}

void AdsServiceRequest::Fail() {
  exhausted_ = true;
  NotifyListener();
  SharedStatsLog::Get()->RecordServiceError(kServiceFargroveAds);
}

void AdsServiceRequest::OnTimeout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (dead_ || request_ == nullptr) return;
  DropRequest();
  exhausted_ = true;
  SharedStatsLog::Get()->RecordServiceTimeout(kServiceFargroveAds);
  NotifyListener();
}

void AdsServiceRequest::NotifyListener() {
  if (!dead_ && listener_ != nullptr) listener_->OnAdsAvailable(this);
}

AdsServiceRequestMaker* AdsServiceRequestMaker::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static AdsServiceRequestMaker* const maker = new AdsServiceRequestMaker;
  return maker;
}

AdRequest* AdsServiceRequestMaker::Create(const ContentFeedPtr& feed,
                                          const ClientConfig_FeedConfig_AdPlacement& placement,
                                          int rows) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return new AdsServiceRequest(feed, placement, rows, sources_);
}

}  // namespace tesselo
