#include "core/foundation/dom_loader_posix.h"

#include <utility>

#include "core/foundation/detached_thread.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"

// States: created -> started (fetch in flight) -> response done (fetch
// dropped) -> parsing (parsePending_) -> finished (final status reported).
// Release may come in any state. Invariants: the loader is deleted only on
// the main thread, only after Release, never while a parse runs, and always
// from a posted task (so a release inside a callback is safe); after Release
// the callback is never called. The parsing thread reaches the loader by raw
// pointer (safe by the above) and hands the whole parse data, document
// included, to the main queue: nothing of it is released on that thread but
// the response's bytes, plain data read by nothing after the parse. The
// response text, when the owner wants it, is made on the parsing thread too.

namespace tesselo {

struct DomLoaderPosix::DomLoaderData_ {
  DomLoaderPosix* loader;
  string16 text;
  string16 url;
  std::vector<uint8_t> body;
  std::string charset;
  int mode;
  bool withText;
  std::shared_ptr<DomStreamReader> reader;
  DomDocumentPtr document;
};

DomLoader* DomLoader::Create(const string16& url, int32_t mode, DomLoaderCallback callback,
                             uint64_t user_value, std::shared_ptr<DomLoaderContext> context,
                             std::shared_ptr<DomStreamReader> reader) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return new DomLoaderPosix(url, mode, std::move(callback), user_value, std::move(context),
                            std::move(reader));
}

DomLoaderPosix::DomLoaderPosix(const string16& url, int32_t mode, DomLoaderCallback callback,
                               uint64_t user_value, std::shared_ptr<DomLoaderContext> context,
                               std::shared_ptr<DomStreamReader> reader)
    : DomLoader(url, mode, std::move(callback), user_value, std::move(context), std::move(reader)) {
}

DomLoaderPosix::~DomLoaderPosix() = default;

void DomLoaderPosix::OnFetchDone(FetchResponse response) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  httpStatus_ = response.hasStatus ? response.status : 0;
  if (!response.hasStatus || response.status > 399) {
    Complete(0, string16(), string16(), nullptr);
    CancelRequest();
    return;
  }
  auto data = std::make_shared<DomLoaderData_>();
  data->loader = this;
  data->url = url_;
  data->body = std::move(response.body);
  data->charset = std::move(response.charset);
  data->mode = mode_ & 0xff;
  data->withText = (mode_ & kWithoutText) == 0;
  data->reader = reader_;
  if (!released_.load()) {
    parsePending_ = true;
    // Moved through to the main queue, so the parsing thread keeps no share
    // of the data (and of the document the main thread is handed).
    if (!StartDetachedThread([data = std::move(data)]() mutable { Parse(std::move(data)); })) {
      parsePending_ = false;
      Complete(0, string16(), string16(), nullptr);
    }
  }
  CancelRequest();
}

void DomLoaderPosix::Parse(std::shared_ptr<DomLoaderData_> data) {
  const uint8_t* bytes = data->body.data();
  size_t length = data->body.size();
  if (data->withText) {
    // Malformed input gives "", as Utf8ToUtf16 does.
    if (!ConvertUtf8ToUtf16(reinterpret_cast<const char*>(bytes), length, &data->text)) {
      data->text.clear();
    }
  }
  if (data->mode) {
    data->document = DomDocument::ParseHtml(bytes, length, string16(), 0);
  } else {
    const int flags = DomDocument::kKeepBlanks | DomDocument::kWindows1252Fallback;
    data->document =
        DomDocument::ParseXml(bytes, length, string16(), flags, data->charset, data->reader.get());
    if (data->document && data->reader && data->reader->NeedsWholeDocument()) {
      data->document = DomDocument::ParseXml(bytes, length, string16(), flags, data->charset);
    }
  }
  // Plain bytes, read by nothing after the parse: let go of them here rather
  // than on the main thread.
  std::vector<uint8_t>().swap(data->body);
  DomLoaderPosix* loader = data->loader;
  loader->Complete(1, data->text, data->url, data->document);
  ThreadQueue::Main()->Post(
      [loader, data = std::move(data)]() mutable { loader->FinishParse(std::move(data)); });
}

void DomLoaderPosix::FinishParse(std::shared_ptr<DomLoaderData_> data) {
  if (data->document) {
    Complete(2, data->text, data->url, data->document);
  } else {
    Complete(0, data->text, data->url, nullptr);
  }
  data.reset();
  parsePending_ = false;
  if (released_.load()) PostDeletion();
}

void DomLoaderPosix::Release() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (released_.exchange(true)) return;  // a second release must not delete twice
  if (!parsePending_) PostDeletion();
}

void DomLoaderPosix::PostDeletion() {
  ThreadQueue::Main()->Post([this] { delete this; });
}

}  // namespace tesselo
