// The stored form of one media item: a ContentItem inside a stored object, so
// that collections and messages can refer to it by id and the server can keep
// it. It carries the item's texts and media URLs, not its pixels.
#ifndef VISTRAMA_CORE_STORE_ATTACHMENT_H_
#define VISTRAMA_CORE_STORE_ATTACHMENT_H_

#include <memory>

#include "core/feeds/content_item.h"
#include "core/store/ds_object.h"
#include "core/store/ds_object_manager.h"

namespace tesselo {

class AttachmentManager;

// Copies share one item: a change of the item through one copy shows through
// every other. The item is never null. Main thread, or one worker holding a
// private copy.
class Attachment : public DsObjectT<Attachment, AttachmentManager> {
 public:
  static constexpr char16 kTypeName[] = u"Attachment";

  // A new empty item of no feed.
  Attachment();
  // Shares `item`; a null item gives a new empty one.
  explicit Attachment(const ContentItemPtr& item);
  Attachment(const Attachment&) = default;
  Attachment& operator=(const Attachment&) = default;

  // Writes the item's texts, its first content entry's MIME type and size,
  // and the thumbnail and content URLs. Loading replaces the item by a new
  // one: every content entry gets the archive's one MIME type and size (0
  // when absent or not a 32-bit number); thumbnails keep none.
  void Serialize(Archive& archive) override;
  // Id, LocalId and Revision non-zero.
  bool IsValid() const override;

  // The item has the same guid and link, exactly; false for null.
  bool Matches(const ContentItemPtr& item) const;
  // A detached copy of the item (ContentItem::Clone) that belongs to `feed`.
  ContentItemPtr CreateItem(const std::weak_ptr<ContentFeed>& feed) const;

  ContentItemPtr item_;
};

class AttachmentManager : public DsObjectSingletonManagerT<Attachment, AttachmentManager> {
 private:
  friend class Singleton<AttachmentManager>;
  // Makes the attachment feeds' forwarder (StoreMessageThreads).
  AttachmentManager();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_ATTACHMENT_H_
