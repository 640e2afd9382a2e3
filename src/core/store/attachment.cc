/*
 * Carries one media item to and from an archive and makes detached copies of it for feeds.
 * Serialize runs the shared text fields through one path in both directions, then splits: storing
 * flattens the media entries into URL lists plus the first entry's type and size, and loading
 * rebuilds entries from those. The two sides must keep the same tags, since a field whose tag is
 * not found just keeps its value.
 */
#include "core/store/attachment.h"

#include <vector>

#include "core/foundation/decimal_text.h"
#include "core/foundation/thread_check.h"
#include "core/store/message_threads.h"

namespace tesselo {

namespace {

ContentItemPtr NewItem() { return std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>()); }

// Absent or unreadable sizes read as 0, not as the item's -1.
int32_t ReadSize(const Archive& archive, const string16& tag) {
  string16 text;
  archive.GetText(tag, &text);
  int value = 0;
  ParseIntOrZero(&value, text);
  return value;
}

}  // namespace

Attachment::Attachment() : item_(NewItem()) {}

Attachment::Attachment(const ContentItemPtr& item) : item_(item ? item : NewItem()) {}

void Attachment::Serialize(Archive& archive) {
  archive.SetName(kTypeName);
  DsObject::Serialize(archive);
  // Copies of an attachment share the item, so loading into the old one would change those copies
  // too and append to its media lists.
  if (!archive.IsStoring()) item_ = NewItem();
  ContentItem& item = *item_;
  archive.Field(u"Title", item.title_);
  archive.Field(u"Description", item.description_);
  archive.Field(u"ContentId", item.guid_);
  archive.Field(u"Weblink", item.link_);
  archive.Field(u"StyleSheet", item.stylesheetUrl_);
  string16 xml = item.mediaRssXml_;
  archive.Field(u"Xml", xml);
  if (!archive.IsStoring()) item.mediaRssXml_ = xml;

  if (archive.IsStoring()) {
    // Written for the receiver; the loading branch does not read this tag back.
    string16 embed = item.GetItemUrl(true);
    archive.Field(u"EmbedFragment", embed);
    if (!item.contents_.empty()) {
      const MediaResource& first = item.contents_.front();
      string16 type = first.type;
      // Sizes go as text because the integer Field leaves zeros out.
      string16 width = IntToString16(first.width);
      string16 height = IntToString16(first.height);
      archive.Field(u"MimeType", type);
      archive.Field(u"Width", width);
      archive.Field(u"Height", height);
    }
    std::vector<string16> urls;
    for (const MediaResource& thumbnail : item.thumbnails_) urls.push_back(thumbnail.url);
    archive.Field(u"ThumbnailUrls", urls);
    urls.clear();
    for (const MediaResource& content : item.contents_) urls.push_back(content.url);
    archive.Field(u"HiResContentUrls", urls);
    return;
  }

  std::vector<string16> urls;
  MediaResource entry;
  // Thumbnails are built before the type and size are read into entry, which is why they carry
  // neither.
  archive.Field(u"ThumbnailUrls", urls);
  for (const string16& url : urls) {
    entry.url = url;
    item.thumbnails_.push_back(entry);
  }
  archive.Field(u"MimeType", entry.type);
  entry.width = ReadSize(archive, u"Width");
  entry.height = ReadSize(archive, u"Height");
  // Loading appends to the list, so without this the thumbnail URLs would come back as content
  // entries.
  urls.clear();
  archive.Field(u"HiResContentUrls", urls);
  for (const string16& url : urls) {
    entry.url = url;
    item.contents_.push_back(entry);
  }
}

bool Attachment::IsValid() const { return id() != 0 && DsObject::IsValid(); }

bool Attachment::Matches(const ContentItemPtr& item) const {
  return item && item->guid_ == item_->guid_ && item->link_ == item_->link_;
}

AttachmentManager::AttachmentManager() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Called for its construction alone; the result is not needed.
  StoreMessageThreads::Instance();
}

ContentItemPtr Attachment::CreateItem(const std::weak_ptr<ContentFeed>& feed) const {
  ContentItemPtr copy = item_->Clone();
  copy->feed_ = feed;
  return copy;
}

}  // namespace tesselo
