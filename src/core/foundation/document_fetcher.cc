#include "core/foundation/document_fetcher.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "core/foundation/dom_document.h"
#include "core/foundation/file.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/url_escape.h"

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

// Cancelling flips the shared flag; the posted completion checks it.
class FileFetch : public DocumentFetch {
 public:
  explicit FileFetch(std::shared_ptr<std::atomic<bool>> cancelled)
      : cancelled_(std::move(cancelled)) {}
  ~FileFetch() override { cancelled_->store(true); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace

bool FileUrlToPath(const string16& url, string16* path) {
  static const char16 kPrefix[] = u"file://";
  if (url.compare(0, 7, kPrefix) != 0) return false;
  string16 rest = url.substr(7);
  if (rest.compare(0, 9, u"localhost") == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != u'/') return false;
  size_t end = rest.find_first_of(u"?#");
  if (end != string16::npos) rest.erase(end);
  string16 unescaped = UrlUnescape(rest);
  if (unescaped.find(char16(0)) != string16::npos) return false;
  *path = unescaped;
  return true;
}

std::unique_ptr<DocumentFetch> FetchFileUrl(const string16& url, FetchDone done) {
  string16 path;
  if (!done || !FileUrlToPath(url, &path)) return nullptr;
  FetchResponse response;
  int64_t size = File::GetFileSize(path);
  if (size >= 0 && static_cast<uint64_t>(size) <= DomDocument::kMaxParseBytes &&
      File::ReadFile(path, &response.body)) {
    response.has_status = true;
    response.status = 200;
  } else {
    response.body.clear();
  }
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  ThreadQueue::Main()->Post(
      [cancelled, done = std::move(done), response = std::move(response)]() mutable {
        if (!cancelled->load()) done(std::move(response));
      });
  return std::make_unique<FileFetch>(cancelled);
}

void SetDocumentFetcher(DocumentFetcher fetcher) {
  std::lock_guard<std::mutex> lock(FetcherMutex());
  InstalledFetcher() = std::move(fetcher);
}

std::unique_ptr<DocumentFetch> StartDocumentFetch(const string16& url, FetchDone done) {
  DocumentFetcher fetcher;
  {
    std::lock_guard<std::mutex> lock(FetcherMutex());
    fetcher = InstalledFetcher();
  }
  if (!fetcher) return FetchFileUrl(url, std::move(done));
  return fetcher(url, std::move(done));
}

}  // namespace tesselo
