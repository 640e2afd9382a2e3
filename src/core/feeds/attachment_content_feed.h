// The attachments of all messages of one message thread, as a feed. Its
// items come from the object store (through MessageThreadSource), never from
// the network: the feed rebuilds itself at every change of the stored
// messages or attachments and empties itself when the user logs out. One
// feed per thread at a time, through AttachmentFeedCache.
#ifndef VISTRAMA_CORE_FEEDS_ATTACHMENT_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_ATTACHMENT_CONTENT_FEED_H_

#include <cstdint>
#include <map>
#include <memory>

#include "core/feeds/relative_paging_content_feed.h"

namespace tesselo {

class AttachmentContentFeed;

// Thread id -> the thread's live feed. Made empty on first use, kept for the
// process. Main thread only.
class AttachmentFeedCache {
 public:
  static AttachmentFeedCache* Instance();

  // The live feed of `thread_id`; null when none.
  std::shared_ptr<AttachmentContentFeed> Find(uint64_t thread_id) const;
  void Put(uint64_t thread_id, const std::shared_ptr<AttachmentContentFeed>& feed);
  // Drops the entry of `thread_id` when its feed is gone (a newer live feed
  // of that id stays).
  void ForgetExpired(uint64_t thread_id);
  size_t size() const { return feeds_.size(); }

 private:
  std::map<uint64_t, std::weak_ptr<AttachmentContentFeed>> feeds_;
};

// The live feed of the thread from `cache`, else a new one, initialized and
// stored in it.
std::shared_ptr<AttachmentContentFeed> GetAttachmentFeed(AttachmentFeedCache& cache,
                                                         uint64_t thread_id);

// Source 30; the URL is the thread id in decimal. Main thread only.
class AttachmentContentFeed : public RelativePagingContentFeed {
 public:
  // `id_text` is the thread id; text that is not a decimal number is thread
  // 0, which has no messages.
  explicit AttachmentContentFeed(const string16& id_text);
  // Leaves the cache.
  ~AttachmentContentFeed() override;

  // The base's (a new feed item, the favourite flag), a rebuild, and the
  // first time only, the connections to the store's notices: a feed
  // initialized again is rebuilt once per notice, not once per opening.
  void Initialize() override;
  // Replaces the items by the thread's attachments, marks the feed complete
  // and reports it updated.
  void Rebuild();
  // "Not Logged In" empties the feed, complete, and reports it.
  void OnLoginStateChanged(const string16& state);
  // Nothing is ever fetched: every rebuild makes the range complete.
  bool ParsePage(const DomDocumentPtr& document, const string16& url, ParsedPage* page) override;

  uint64_t thread_id() const { return threadId_; }

 private:
  // The range made complete, then feedUpdated_.
  void ReportComplete();

  const uint64_t threadId_;
  bool connected_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_ATTACHMENT_CONTENT_FEED_H_
