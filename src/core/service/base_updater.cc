#include "core/service/base_updater.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/foundation/dom_document.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"

// Each request is in pending_ from its creation until its completion has
// been handled (or its start was refused); the updater owns it exactly while
// it is there, and releases it when it leaves. Invariants:
// - A request leaves pending_ by value, after its OnSuccess or OnFailure: a
//   callback may start requests or call DeleteWhenIdle meanwhile.
// - After deleteWhenIdle_ is set, the updater is deleted as soon as pending_
//   is empty at the end of a completion, and never from inside a callback.
// - Ticks and refusal reports reach the updater through weak handles, so
//   none runs after it is gone.

namespace tesselo {

namespace {

void Erase(std::vector<HttpRequest*>* requests, HttpRequest* request) {
  requests->erase(std::remove(requests->begin(), requests->end(), request), requests->end());
}

}  // namespace

BaseUpdater::BaseUpdater(int response_kind, int body_required, float interval_seconds)
    : interval_(interval_seconds), bodyRequired_(body_required), responseKind_(response_kind) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (interval_seconds > 0.0f) StartTimer();
}

BaseUpdater::~BaseUpdater() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DestroyTimer();
  // Released without a listener call: nothing is told of them.
  std::vector<HttpRequest*> pending;
  pending.swap(pending_);
  for (HttpRequest* request : pending) {
    request->Cancel();
    request->Release();
  }
}

void BaseUpdater::StartTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!timer_) {
    if (interval_ <= 0.0f) return;
    timer_ = AsyncTimer::Create([updater = weakFactory_.GetWeakPtr()] { OnTimerFired(updater); },
                                true, interval_);
  }
  timer_->Start();
}

void BaseUpdater::DestroyTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!timer_) return;
  timer_->Stop();
  timer_.reset();
}

void BaseUpdater::StopTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DestroyTimer();
}

void BaseUpdater::OnTimerFired(const WeakPtr<BaseUpdater>& updater) {
  PostToMain(updater, [](BaseUpdater& target) { target.OnTimer(); });
}

void BaseUpdater::DeleteWhenIdle() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  deleteWhenIdle_ = true;
  DeleteIfIdleAndAsked();
}

bool BaseUpdater::DeleteIfIdleAndAsked() {
  if (!deleteWhenIdle_ || !pending_.empty()) return false;
  delete this;
  return true;
}

void BaseUpdater::OnHttpRequestStateChanged(HttpRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (request->GetState() != HttpRequest::kStateDone) return;
  if (std::find(pending_.begin(), pending_.end(), request) == pending_.end()) {
    request->Release();
  } else {
    Judge(request);
    request->Release();
    Erase(&pending_, request);
  }
  DeleteIfIdleAndAsked();
}

void BaseUpdater::Judge(HttpRequest* request) {
  string16 text;
  request->GetResponseText(&text);
  std::vector<char> body;
  request->GetResponseBody(&body);
  uint32_t status = 0;
  if (!request->GetStatusCode(&status)) status = 0;
  const int code = static_cast<int>(status);
  if (status == 0 || status >= 400) {
    OnFailure(text, code);
    return;
  }
  if (bodyRequired_ == 0 && body.empty()) {
    OnSuccess(nullptr, text, body);
    return;
  }
  switch (responseKind_) {
    case kResponseBytes:
      if (!body.empty()) {
        OnSuccess(nullptr, text, body);
        return;
      }
      break;
    case kResponseXml:
      if (const std::vector<char>* buffer = request->GetResponseBuffer()) {
        // The document stays alive while its element is handed on.
        const DomDocumentPtr document =
            DomDocument::ParseXml(std::string_view(buffer->data(), buffer->size()), u"", 0);
        if (document) {
          if (DomNodePtr root = document->GetDocumentElement()) {
            OnSuccess(root, text, body);
            return;
          }
        }
      }
      break;
    default:
      break;
  }
  OnFailure(text, code);
}

bool BaseUpdater::StartLogUpload(HttpRequest* request, const std::vector<char>& body) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  pending_.push_back(request);
  request->SetListener(this);
  request->SetRequestHeader(u"Content-Type", u"binary/octet-stream");
  request->SetRequestHeader(u"Content-Encoding", u"gzip");
  request->SetRequestHeader(u"Connection", u"close");
  return SetRequestBody(request, body);
}

bool BaseUpdater::SetRequestBody(HttpRequest* request, const std::vector<char>& body) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The request layer refuses a null pointer, so an empty body points at one
  // byte it does not read.
  static const char kNoBytes = 0;
  const void* data = body.empty() ? &kNoBytes : body.data();
  if (request->StartWithData(data, static_cast<uint32_t>(body.size()))) return true;
  // A request that never started never reports completion: left pending it
  // would keep the updaters that send only while nothing is pending silent.
  Erase(&pending_, request);
  request->Release();
  PostToMain(weakFactory_.GetWeakPtr(), [](BaseUpdater& updater) {
    updater.OnFailure(string16(), 0);
    updater.DeleteIfIdleAndAsked();
  });
  return false;
}

}  // namespace tesselo
