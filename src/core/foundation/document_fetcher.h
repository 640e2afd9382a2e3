#ifndef VISTRAMA_CORE_FOUNDATION_DOCUMENT_FETCHER_H_
#define VISTRAMA_CORE_FOUNDATION_DOCUMENT_FETCHER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

// The GET step shared by the document and style-sheet loaders.
struct FetchResponse {
  // False when the fetch ended without a status (network error, unreadable
  // file, a body over the transport's bound); `status` and `body` are then
  // meaningless.
  bool hasStatus = false;
  uint32_t status = 0;
  std::vector<uint8_t> body;
  // The "charset" parameter of the response's Content-Type, as sent (quotes
  // removed); "" when there is none.
  std::string charset;
};

// The "charset" parameter of a Content-Type header value
// ("text/xml; charset=ISO-8859-1" gives "ISO-8859-1"); "" when there is none
// or it is not plain ASCII of sensible length.
std::string CharsetOfContentType(const string16& content_type);

// A fetch in flight. Destroying it cancels the fetch: its callback is not
// called afterwards. It may be destroyed from inside its own callback. Main
// thread only.
class DocumentFetch {
 public:
  virtual ~DocumentFetch() = default;
};

// Called once, on the main thread, when the fetch ends.
using FetchDone = std::function<void(FetchResponse response)>;

// Starts a GET of `url` through an HttpRequest (file: URLs included; the
// platform's requests read them from disk). Null when no request can be
// created for it; `done` is then never called. Main thread.
std::unique_ptr<DocumentFetch> StartDocumentFetch(const string16& url, FetchDone done);

// Test seam: replaces the fetch step of StartDocumentFetch; an empty function
// restores the HttpRequest one. Any thread, while no loader is starting.
using DocumentFetcher =
    std::function<std::unique_ptr<DocumentFetch>(const string16& url, FetchDone done)>;
void SetDocumentFetcherForTesting(DocumentFetcher fetcher);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_DOCUMENT_FETCHER_H_
