#ifndef VISTRAMA_CORE_FOUNDATION_DOM_LOADER_H_
#define VISTRAMA_CORE_FOUNDATION_DOM_LOADER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/document_fetcher.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/string16.h"

namespace tesselo {

class DomLoader;

// What a loader hands its callback.
struct DomLoaderResults {
  enum Present : uint32_t {
    kLoader = 1,
    kStatus = 2,
    kText = 4,
    kDocument = 8,
    kUrl = 16,
    kUserValue = 32,
  };
  enum Status : uint32_t { kFailed = 0, kParsed = 1, kDone = 2 };

  uint32_t present = 0;
  uint32_t status = kFailed;
  DomLoader* loader = nullptr;
  string16 text;  // the response body as text
  string16 url;   // the requested URL
  DomDocumentPtr document;
  uint64_t userValue = 0;  // the callback may change it; the loader keeps the change
  std::vector<uint8_t> data;
  // The HTTP status the fetch ended with (200 for a file read whole); 0 when
  // it ended without one (no connection, a TLS failure, an unreadable file).
  uint32_t httpStatus = 0;
};

using DomLoaderCallback = std::function<void(DomLoaderResults* results)>;

// The owner a loader keeps alive while it lives (a paged feed), told when the
// loader is gone.
class DomLoaderContext {
 public:
  virtual ~DomLoaderContext() = default;
  // Main thread, from the loader's destructor.
  virtual void ResumeLoading() = 0;
};

// Fetches one URL and parses it into a document. Callbacks come as: 0 alone
// (fetch failed); 1 on the parsing thread then 2 on the main thread (parsed);
// 1 with a null document then 0 (did not parse). After Release no callback
// is made and the loader frees itself on the main thread; the owner never
// deletes it.
class DomLoader {
 public:
  // A bit of `mode`: the owner reads no response text, so none is made (the
  // results lack kText).
  static constexpr int32_t kWithoutText = 0x100;

  // Low byte of `mode`: non-zero parses HTML, zero XML (with the HTTP charset,
  // falling back on windows-1252 for unlabelled bytes that are not UTF-8, as
  // feeds need). An XML parse hands `reader`, when given, the document's
  // parts as they are read (DomDocument::ParseXml), on the parsing thread
  // before status 1; the document of statuses 1 and 2 is then what the
  // reader left of it, unless the reader asked for it whole. Main thread.
  static DomLoader* Create(const string16& url, int32_t mode, DomLoaderCallback callback,
                           uint64_t user_value, std::shared_ptr<DomLoaderContext> context,
                           std::shared_ptr<DomStreamReader> reader = nullptr);

  DomLoader(const DomLoader&) = delete;
  DomLoader& operator=(const DomLoader&) = delete;

  // Starts the GET. When no request can be made, a status-0 callback is
  // posted to the main thread. Main thread.
  virtual void Start();
  // The owner lets go. Main thread.
  virtual void Release() = 0;

 protected:
  DomLoader(const string16& url, int32_t mode, DomLoaderCallback callback, uint64_t user_value,
            std::shared_ptr<DomLoaderContext> context,
            std::shared_ptr<DomStreamReader> reader = nullptr);
  // Cancels a fetch in flight and tells the context the loader is gone.
  virtual ~DomLoader();

  // Main thread: the fetch ended.
  virtual void OnFetchDone(FetchResponse response) = 0;

  // Calls the callback (unless released) with a filled record; statuses 0
  // and 2 are final and drop the callback and the context. Status 1 on the
  // parsing thread, the others on the main thread.
  virtual void Complete(uint32_t status, const string16& text, const string16& url,
                        const DomDocumentPtr& document);
  virtual void CancelRequest();
  virtual void FillResults(DomLoaderResults* results, uint32_t status, const string16& text,
                           const string16& url, const DomDocumentPtr& document);

  const string16 url_;
  const int32_t mode_;
  // The status of the ended fetch (0 without one); handed with every result.
  uint32_t httpStatus_ = 0;
  std::unique_ptr<DocumentFetch> fetch_;  // main thread
  DomLoaderCallback callback_;
  uint64_t userValue_;
  std::atomic<bool> released_{false};
  std::shared_ptr<DomLoaderContext> context_;
  std::shared_ptr<DomStreamReader> reader_;  // handed to the parse
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_DOM_LOADER_H_
