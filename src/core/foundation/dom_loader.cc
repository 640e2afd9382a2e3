/*
 * Holds the part of a loader that does not depend on how parsing is scheduled: starting and
 * cancelling the fetch, filling result records and calling the owner. Start routes the fetch's end
 * to OnFetchDone, which a subclass supplies, and results go out through Complete. A final status
 * drops the callback, so later calls reach nobody.
 */
#include "core/foundation/dom_loader.h"

#include <utility>

#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"

namespace tesselo {

DomLoader::DomLoader(const string16& url, int32_t mode, DomLoaderCallback callback,
                     uint64_t user_value, std::shared_ptr<DomLoaderContext> context,
                     std::shared_ptr<DomStreamReader> reader)
    : url_(url),
      mode_(mode),
      callback_(std::move(callback)),
      userValue_(user_value),
      context_(std::move(context)),
      reader_(std::move(reader)) {}

DomLoader::~DomLoader() {
  CancelRequest();
  if (context_) context_->ResumeLoading();
  context_.reset();
  callback_ = nullptr;
}

void DomLoader::Start() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The lambda can hold a bare pointer because the loader owns the fetch, and destroying the fetch
  // stops its callback.
  fetch_ = StartDocumentFetch(url_,
                              [this](FetchResponse response) { OnFetchDone(std::move(response)); });
  if (!fetch_) {
    // Always complete, so an owner waiting for this loader is not left
    // waiting. The loader is freed only by a task posted after this one.
    ThreadQueue::Main()->Post([this] { Complete(0, string16(), string16(), nullptr); });
  }
}

void DomLoader::Complete(uint32_t status, const string16& text, const string16& url,
                         const DomDocumentPtr& document) {
  DomLoaderResults results;
  FillResults(&results, status, text, url, document);
  if (!released_.load() && callback_) callback_(&results);
  // Status 1 keeps both, since a final status is still to come.
  if (status == DomLoaderResults::kFailed || status == DomLoaderResults::kDone) {
    callback_ = nullptr;
    context_.reset();
  }
  // The callback's change is taken over while the bit is set: 7 goes out with it, and if the
  // callback writes 9, the next results carry 9.
  if (results.present & DomLoaderResults::kUserValue) userValue_ = results.userValue;
}

void DomLoader::CancelRequest() { fetch_.reset(); }

void DomLoader::FillResults(DomLoaderResults* results, uint32_t status, const string16& text,
                            const string16& url, const DomDocumentPtr& document) {
  results->loader = this;
  results->status = status;
  results->text = text;
  results->url = url;
  results->document = document;
  results->userValue = userValue_;
  results->data.clear();
  results->httpStatus = httpStatus_;
  // Optional bits are added for what is really there: a bare failure with user value 0 gives 1 + 2
  // = 3, while text, document and URL together raise it to 31.
  results->present = DomLoaderResults::kLoader | DomLoaderResults::kStatus;
  if (!text.empty()) results->present |= DomLoaderResults::kText;
  if (document) results->present |= DomLoaderResults::kDocument;
  if (!url.empty()) results->present |= DomLoaderResults::kUrl;
  if (userValue_ != 0) results->present |= DomLoaderResults::kUserValue;
}

}  // namespace tesselo
