// Installs a document fetcher that goes through HttpRequest (the platform's
// curl requests), so that paged feeds fetch from a loopback test server.
#ifndef VISTRAMA_TESTS_FEEDS_HTTP_DOCUMENT_FETCHER_H_
#define VISTRAMA_TESTS_FEEDS_HTTP_DOCUMENT_FETCHER_H_

#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/document_fetcher.h"
#include "core/foundation/http_request.h"

namespace tesselo {

// Turns one HttpRequest into a DocumentFetch: the constructor registers the object as listener,
// Start sends the request, and the done state is translated into a FetchResponse handed to the
// callback. The object holds the request until its destructor releases it, so a caller keeps the
// fetch as long as it wants the answer.
class HttpDocumentFetch : public DocumentFetch, private HttpRequest::Listener {
 public:
  HttpDocumentFetch(HttpRequest* request, FetchDone done)
      : request_(request), done_(std::move(done)) {
    request_->SetListener(this);
  }
  ~HttpDocumentFetch() override { request_->Release(); }

  bool Start() { return request_->Start(); }

 private:
  void OnHttpRequestStateChanged(HttpRequest* request) override {
    if (request->GetState() != HttpRequest::kStateDone || !done_) return;
    FetchResponse response;
    uint32_t status = 0;
    // Without a status code the response stays at its defaults, and the callback still runs, so a
    // failed request is reported too.
    if (request->GetStatusCode(&status)) {
      response.has_status = true;
      response.status = status;
      std::vector<char> body;
      request->GetResponseBody(&body);
      response.body.assign(body.begin(), body.end());
    }
    // The callback moves to a local because the call may destroy this object and its members.
    FetchDone done = std::move(done_);
    done(std::move(response));  // may delete this
  }

  HttpRequest* request_;
  FetchDone done_;
};

inline void InstallHttpDocumentFetcher() {
  SetDocumentFetcher([](const string16& url, FetchDone done) -> std::unique_ptr<DocumentFetch> {
    HttpRequest* request = HttpRequest::Create(u"GET", url);
    if (!request) return nullptr;
    auto fetch = std::make_unique<HttpDocumentFetch>(request, std::move(done));
    // Returning here destroys the fetch, which releases the request.
    if (!fetch->Start()) return nullptr;
    return fetch;
  });
}

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_FEEDS_HTTP_DOCUMENT_FETCHER_H_
