#ifndef VISTRAMA_CORE_FOUNDATION_DOCUMENT_FETCHER_H_
#define VISTRAMA_CORE_FOUNDATION_DOCUMENT_FETCHER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

// The GET step shared by the document and style-sheet loaders, kept apart so
// that the transport can be swapped (the HTTP layer in the host, a fake in
// tests).
struct FetchResponse {
  // False when the fetch ended without a status (network error, unreadable
  // file); `status` and `body` are then meaningless.
  bool has_status = false;
  uint32_t status = 0;
  std::vector<uint8_t> body;
};

// A fetch in flight. Destroying it cancels the fetch: its callback is not
// called afterwards. It may be destroyed from inside its own callback. Main
// thread only.
class DocumentFetch {
 public:
  virtual ~DocumentFetch() = default;
};

// Called once, on the main thread, when the fetch ends.
using FetchDone = std::function<void(FetchResponse response)>;

// Starts a GET of `url`; null when no request can be made for it (then `done`
// is never called). Main thread only.
using DocumentFetcher =
    std::function<std::unique_ptr<DocumentFetch>(const string16& url, FetchDone done)>;

// The process's fetcher. The built-in one serves "file:" URLs from disk (at
// most DomDocument::kMaxParseBytes, status 200) and can make no request for
// anything else; the host installs its network transport at start-up. Any
// thread; an empty function restores the built-in one.
void SetDocumentFetcher(DocumentFetcher fetcher);
std::unique_ptr<DocumentFetch> StartDocumentFetch(const string16& url, FetchDone done);

// The built-in "file:" fetcher; the host's transport may delegate to it.
std::unique_ptr<DocumentFetch> FetchFileUrl(const string16& url, FetchDone done);

// The local path of a "file:" URL ("file:///a%20b" -> "/a b"); false for
// other URLs, remote hosts and relative paths.
bool FileUrlToPath(const string16& url, string16* path);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_DOCUMENT_FETCHER_H_
