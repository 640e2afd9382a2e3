/*
 * Shares one feed per message thread and fills it from the stored messages. GetAttachmentFeed asks
 * the cache first and stores what it makes there; the cache holds weak references, so its callers
 * keep a feed alive. A store notice runs Rebuild, which replaces the items, makes the range
 * complete and emits feedUpdated_.
 */
#include "core/feeds/attachment_content_feed.h"

#include <vector>

#include "core/feeds/message_thread_source.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

AttachmentFeedCache* AttachmentFeedCache::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static AttachmentFeedCache* const cache = new AttachmentFeedCache;
  return cache;
}

std::shared_ptr<AttachmentContentFeed> AttachmentFeedCache::Find(uint64_t thread_id) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto found = feeds_.find(thread_id);
  // An entry whose feed has died locks to null, the same answer as no entry.
  return found == feeds_.end() ? nullptr : found->second.lock();
}

void AttachmentFeedCache::Put(uint64_t thread_id,
                              const std::shared_ptr<AttachmentContentFeed>& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  feeds_[thread_id] = feed;
}

void AttachmentFeedCache::ForgetExpired(uint64_t thread_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto found = feeds_.find(thread_id);
  // Weak references have expired by the time a feed's destructor runs, so the call from there
  // removes that feed's entry.
  if (found != feeds_.end() && found->second.expired()) feeds_.erase(found);
}

std::shared_ptr<AttachmentContentFeed> GetAttachmentFeed(AttachmentFeedCache& cache,
                                                         uint64_t thread_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (std::shared_ptr<AttachmentContentFeed> feed = cache.Find(thread_id)) return feed;
  // Initialize can't move into the constructor: weak_from_this is empty until make_shared has
  // returned, and Rebuild would add no items.
  auto feed = std::make_shared<AttachmentContentFeed>(UInt64ToString(thread_id));
  feed->Initialize();
  cache.Put(thread_id, feed);
  return feed;
}

AttachmentContentFeed::AttachmentContentFeed(const string16& id_text)
    : RelativePagingContentFeed(kContentSourceAttachment, id_text),
      threadId_(StringToUInt64(id_text)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

AttachmentContentFeed::~AttachmentContentFeed() {
  AttachmentFeedCache::Instance()->ForgetExpired(threadId_);
}

void AttachmentContentFeed::Initialize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RelativePagingContentFeed::Initialize();
  Rebuild();
  if (connected_) return;
  connected_ = true;
  MessageThreadSource::MessagesChanged().connect(this, &AttachmentContentFeed::Rebuild);
  MessageThreadSource::AttachmentsChanged().connect(this, &AttachmentContentFeed::Rebuild);
  MessageThreadSource::LoginStateChanged().connect(this,
                                                   &AttachmentContentFeed::OnLoginStateChanged);
}

void AttachmentContentFeed::Rebuild() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A listener of the update may let go of the feed.
  const ContentFeedPtr self = weak_from_this().lock();
  // Runs even when there is no source, which leaves the feed empty yet complete.
  ClearItems();
  if (MessageThreadSource* source = MessageThreadSource::Get(); source && self) {
    for (const ContentItemPtr& item : source->CreateThreadItems(threadId_, self)) {
      AddItem(item, url_, true);
    }
  }
  ReportComplete();
}

void AttachmentContentFeed::OnLoginStateChanged(const string16& state) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (state != kThreadLoginStateLoggedOut) return;
  ClearItems();
  ReportComplete();
}

void AttachmentContentFeed::ReportComplete() {
  // The range comes first, so that listeners of feedUpdated_ see it match the items: 12
  // attachments give 0 to 12.
  SetCompleteRange();
  // The local reference keeps the feed alive until emit returns.
  if (ContentFeedPtr self = weak_from_this().lock()) feedUpdated_.emit(self);
}

bool AttachmentContentFeed::ParsePage(const DomDocumentPtr&, const string16&, ParsedPage*) {
  return true;
}

}  // namespace tesselo
