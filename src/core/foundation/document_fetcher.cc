#include "core/foundation/document_fetcher.h"

#include <mutex>
#include <utility>

#include "core/foundation/http_request.h"

namespace tesselo {

namespace {

std::mutex& FetcherMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

DocumentFetcher& InstalledFetcher() {
  static DocumentFetcher* fetcher = new DocumentFetcher;
  return *fetcher;
}

// One GET through an HttpRequest. The request is released when the fetch
// ends or when the handle is destroyed, whichever comes first.
class HttpFetch : public DocumentFetch, public HttpRequest::Listener {
 public:
  HttpFetch(HttpRequest* request, FetchDone done) : request_(request), done_(std::move(done)) {
    request_->SetListener(this);
  }
  ~HttpFetch() override { ReleaseRequest(); }

  bool Start() { return request_->Start(); }

  void OnHttpRequestStateChanged(HttpRequest* request) override {
    if (request->GetState() != HttpRequest::kStateDone) return;
    FetchResponse response;
    uint32_t status = 0;
    if (request->GetStatusCode(&status)) {
      response.hasStatus = true;
      response.status = status;
      if (std::unique_ptr<std::vector<char>> body = request->TakeResponseBody()) {
        response.body.assign(body->begin(), body->end());
      }
    }
    Finish(std::move(response));
  }

 private:
  void ReleaseRequest() {
    if (!request_) return;
    request_->Release();
    request_ = nullptr;
  }

  // `done` may destroy this fetch, so nothing of it is touched afterwards.
  void Finish(FetchResponse response) {
    ReleaseRequest();
    FetchDone done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(response));
  }

  HttpRequest* request_;
  FetchDone done_;
};

std::unique_ptr<DocumentFetch> StartHttpFetch(const string16& url, FetchDone done) {
  if (!done) return nullptr;
  HttpRequest* request = HttpRequest::Create(u"GET", url);
  if (!request) return nullptr;
  auto fetch = std::make_unique<HttpFetch>(request, std::move(done));
  if (!fetch->Start()) return nullptr;
  return fetch;
}

}  // namespace

void SetDocumentFetcherForTesting(DocumentFetcher fetcher) {
  std::lock_guard<std::mutex> lock(FetcherMutex());
  InstalledFetcher() = std::move(fetcher);
}

std::unique_ptr<DocumentFetch> StartDocumentFetch(const string16& url, FetchDone done) {
  DocumentFetcher fetcher;
  {
    std::lock_guard<std::mutex> lock(FetcherMutex());
    fetcher = InstalledFetcher();
  }
  if (!fetcher) return StartHttpFetch(url, std::move(done));
  return fetcher(url, std::move(done));
}

}  // namespace tesselo
