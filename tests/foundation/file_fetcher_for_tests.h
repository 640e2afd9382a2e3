// A fetch step for loader tests that have no HTTP requests: it serves file:
// URLs from disk with status 200 (no status when unreadable) and makes no
// request for other URLs.
#ifndef VISTRAMA_TESTS_FOUNDATION_FILE_FETCHER_FOR_TESTS_H_
#define VISTRAMA_TESTS_FOUNDATION_FILE_FETCHER_FOR_TESTS_H_

#include <atomic>
#include <memory>
#include <utility>

#include "core/foundation/document_fetcher.h"
#include "core/foundation/file.h"
#include "core/foundation/file_url.h"
#include "core/foundation/thread_queue.h"

namespace tesselo {

inline std::unique_ptr<DocumentFetch> FetchFileForTests(const string16& url, FetchDone done) {
  // Destroying the handle flips the flag; the posted completion checks it.
  struct Fetch : DocumentFetch {
    ~Fetch() override { cancelled->store(true); }
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  };
  if (url.compare(0, 5, u"file:") != 0) return nullptr;
  const string16 path = FileUrlToPath(url);
  if (path.empty()) return nullptr;
  FetchResponse response;
  response.hasStatus = File::ReadFile(path, &response.body);
  response.status = response.hasStatus ? 200 : 0;
  auto fetch = std::make_unique<Fetch>();
  ThreadQueue::Main()->Post([cancelled = fetch->cancelled, done = std::move(done),
                             response = std::move(response)]() mutable {
    if (!cancelled->load()) done(std::move(response));
  });
  return fetch;
}

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_FOUNDATION_FILE_FETCHER_FOR_TESTS_H_
