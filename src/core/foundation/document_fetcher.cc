/*
 * Starts a GET for one URL and hands the outcome to a callback. StartDocumentFetch uses the
 * installed fetcher or, when that is empty, an HttpFetch that listens to an HttpRequest. Once the
 * request is done, the fetch gathers status, body and charset into a FetchResponse, lets go of the
 * request and calls back. Destroying the handle earlier releases the request too.
 */
#include "core/foundation/document_fetcher.h"

#include <mutex>
#include <utility>

#include "core/foundation/http_request.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"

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
    // Without a status the response keeps its defaults: hasStatus false, no body and no charset.
    if (request->GetStatusCode(&status)) {
      response.hasStatus = true;
      response.status = status;
      if (std::unique_ptr<std::vector<char>> body = request->TakeResponseBody()) {
        response.body.assign(body->begin(), body->end());
      }
      string16 content_type;
      if (request->GetResponseHeader(u"Content-Type", &content_type)) {
        response.charset = CharsetOfContentType(content_type);
      }
    }
    Finish(std::move(response));
  }

 private:
  void ReleaseRequest() {
    if (!request_) return;
    request_->Release();
    // Cleared so that the destructor, which runs after Finish as well, does not release the
    // request twice.
    request_ = nullptr;
  }

  // `done` may destroy this fetch, so nothing of it is touched afterwards.
  void Finish(FetchResponse response) {
    ReleaseRequest();
    // The callback runs from a local, because destroying this fetch from inside it would otherwise
    // destroy the function while it is running.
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
  // On a failed start the local fetch is destroyed, which releases the request.
  if (!fetch->Start()) return nullptr;
  return fetch;
}

}  // namespace

std::string CharsetOfContentType(const string16& content_type) {
  constexpr size_t kMaxLabel = 40;
  // Each parameter after a ";": optional spaces, the name, "=", the value.
  size_t at = content_type.find(u';');
  while (at != string16::npos) {
    ++at;
    while (at < content_type.size() && (content_type[at] == u' ' || content_type[at] == u'\t'))
      ++at;
    static const char16 kName[] = u"charset=";
    size_t i = 0;
    // Matches the name without regard to ASCII case; reaching the closing zero of kName means it
    // matched whole. In "text/xml; charset=ISO-8859-1" the ";" is at 8, the name starts at 10, and
    // the value runs from 18 to 28.
    while (kName[i] && at + i < content_type.size() && LowerAscii(content_type[at + i]) == kName[i])
      ++i;
    if (kName[i] == 0) {
      size_t begin = at + i;
      size_t end = content_type.find(u';', begin);
      if (end == string16::npos) end = content_type.size();
      while (end > begin && (content_type[end - 1] == u' ' || content_type[end - 1] == u'\t'))
        --end;
      // Quotes come off only as a pair, hence the minimum of two characters; a lone one stays and
      // is refused by the loop below.
      if (end - begin >= 2 && content_type[begin] == u'"' && content_type[end - 1] == u'"') {
        ++begin;
        --end;
      }
      if (end == begin || end - begin > kMaxLabel) return std::string();
      std::string label;
      for (size_t k = begin; k < end; ++k) {
        const char16 c = content_type[k];
        // Only printable ASCII gets past this, so the narrowing cast below loses nothing.
        if (c <= u' ' || c >= 0x7F || c == u'"') return std::string();
        label.push_back(static_cast<char>(c));
      }
      return label;
    }
    // Skips a parameter of another name; when no ";" is left, the loop ends.
    at = content_type.find(u';', at);
  }
  return std::string();
}

void SetDocumentFetcherForTesting(DocumentFetcher fetcher) {
  std::lock_guard<std::mutex> lock(FetcherMutex());
  InstalledFetcher() = std::move(fetcher);
}

std::unique_ptr<DocumentFetch> StartDocumentFetch(const string16& url, FetchDone done) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DocumentFetcher fetcher;
  {
    std::lock_guard<std::mutex> lock(FetcherMutex());
    // Copied so that the fetcher runs without the mutex held and may itself install another.
    fetcher = InstalledFetcher();
  }
  if (!fetcher) return StartHttpFetch(url, std::move(done));
  return fetcher(url, std::move(done));
}

}  // namespace tesselo
