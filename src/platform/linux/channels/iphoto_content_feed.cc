/*
 * Serves the photos of one album, one event or the whole library as feed items, in batches made on
 * a worker pool. LoadRange works out how many items are missing and posts RunBatch, which draws
 * photos from the enumerator and turns them into items; OnBatch then adds them and emits the
 * update. Only one batch is in flight at a time, and the enumerator relies on this, since it keeps
 * its place between batches without a lock. The feed is complete once the enumerator runs dry.
 */
#include "platform/linux/channels/iphoto_content_feed.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "core/feeds/content_item.h"
#include "core/feeds/local_file_content_feed.h"
#include "core/foundation/file_system.h"
#include "core/foundation/path_util.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "platform/linux/channels/iphoto_album_manager.h"
#include "platform/linux/channels/property_list.h"

namespace tesselo {
namespace {

// A position in decimal digits only; false for anything else.
bool ParsePosition(const string16& text, int* position) {
  // Nine digits reach at most 999999999, which fits an int, so the sum below cannot overflow.
  // Leading zeros are accepted: "007" gives 7.
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char16 c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  *position = value;
  return true;
}

// The album file is outside input: a path it names is used only when it is
// absolute, has no "." or ".." component, converts strictly and names an
// existing regular file.
bool UsablePhotoPath(const PlistValue* value, string16* path) {
  if (!value || !value->IsString() || value->text().empty() || value->text()[0] != '/') {
    return false;
  }
  string16 text;
  if (!ConvertUtf8ToUtf16(value->text(), &text)) return false;
  std::vector<string16> components;
  SplitPath(text, &components);
  for (const string16& component : components) {
    if (component == u"." || component == u"..") return false;
  }
  std::string native;
  struct stat status;
  // stat follows symbolic links, so a link to a regular file is accepted, while directories, pipes
  // and devices are refused. `path` is written only after every test has passed.
  if (!PathToNative(text, &native) || stat(native.c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return false;
  }
  *path = std::move(text);
  return true;
}

// Gives an empty text when the key is missing, is not a string or does not convert, so a bad
// caption does not cost the photo its item.
string16 TextOf(const PlistValue& photo, const char* key) {
  const PlistValue* value = photo.FindString(key);
  string16 text;
  if (value && ConvertUtf8ToUtf16(value->text(), &text)) return text;
  return string16();
}

// One item of a photo dictionary; nothing without both of its files.
ContentItemPtr MakePhotoItem(const std::weak_ptr<ContentFeed>& feed, const PlistValue& photo) {
  string16 thumb_path;
  string16 image_path;
  if (!UsablePhotoPath(photo.Find("ThumbPath"), &thumb_path) ||
      !UsablePhotoPath(photo.Find("ImagePath"), &image_path)) {
    return nullptr;
  }
  const string16 image_url = FilePathToUrl(image_path);
  const string16 thumb_url = FilePathToUrl(thumb_path);
  if (image_url.empty() || thumb_url.empty()) return nullptr;
  // The item gets only a weak reference to the feed, so items made on a worker do not keep a
  // released feed alive.
  auto item = std::make_shared<ContentItem>(feed);
  item->guid_ = TextOf(photo, "GUID");
  item->title_ = TextOf(photo, "Caption");
  item->description_ = TextOf(photo, "Comment");
  item->link_ = image_url;
  MediaResource thumbnail;
  thumbnail.url = u"thumbnail:" + thumb_url;
  item->thumbnails_.push_back(thumbnail);
  MediaResource content;
  content.url = image_url;
  item->contents_.push_back(content);
  item->canSend_ = false;
  item->canFavorite_ = false;
  SetLocalFileItemText(item.get(), image_path);
  return item;
}

double DateOf(const PlistValue* photo) {
  const PlistValue* date = photo->FindNumber("DateAsTimerInterval");
  // A photo without a date gets a value below any real one, which puts it last when sorting newest
  // first.
  return date ? date->number() : -1e300;
}

}  // namespace

IPhotoPhotoEnumerator::IPhotoPhotoEnumerator(std::shared_ptr<const std::vector<std::string>> keys,
                                             std::shared_ptr<const IPhotoMasterList> master)
    : keys_(std::move(keys)), master_(std::move(master)) {}

// Null `keys_` selects the whole library sorted by date; otherwise the photos come in the order of
// the key list. Null means the end, and further calls keep returning it.
const PlistValue* IPhotoPhotoEnumerator::Next() {
  if (!master_) return nullptr;
  if (keys_) {
    while (next_ < keys_->size()) {
      // next_ advances even when the key is unknown, so such keys are passed over. With keys 5, 9,
      // 7 and no photo 9, the calls give 5, 7 and then null.
      if (const PlistValue* photo = master_->Find((*keys_)[next_++])) return photo;
    }
    return nullptr;
  }
  if (!prepared_) {
    // Sorting waits for the first call, which RunBatch makes on a worker, so the main thread does
    // not pay for it. Only pointers are copied, and master_ keeps their targets alive. The stable
    // sort leaves photos of equal date in file order: dates 300, none, 500 come out as 500, 300,
    // none.
    prepared_ = true;
    sorted_ = master_->photos();
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const PlistValue* a, const PlistValue* b) {
      return DateOf(a) > DateOf(b);
    });
  }
  return next_ < sorted_.size() ? sorted_[next_++] : nullptr;
}

ContentFeedPtr IPhotoContentFeed::Create(const string16& text) {
  return Create(IPhotoAlbumManager::Instance(), text);
}

ContentFeedPtr IPhotoContentFeed::Create(IPhotoAlbumManager* manager, const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  int position = 0;
  // Digits are tried as a position in the manager's list, not as a feed index. A number out of
  // range falls through to the URL search, as does all other text.
  if (ParsePosition(text, &position)) {
    if (ContentFeedPtr feed = manager->GetAlbum(position)) return feed;
  }
  return manager->FindAlbum(text);
}

IPhotoContentFeed::IPhotoContentFeed(int index, const string16& url,
                                     std::shared_ptr<const std::vector<std::string>> keys,
                                     std::shared_ptr<const IPhotoMasterList> master,
                                     int photo_count, Kind kind)
    : ContentFeed(kContentSourceIPhoto, url), kind_(kind), index_(index), photoCount_(photo_count) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (kind == kAllPhotos) keys.reset();
  // An album without a key list has nothing to walk.
  if (kind == kAllPhotos || keys) {
    // The enumerator takes null keys to mean all photos, so an album without keys must get no
    // enumerator at all; otherwise it would show the whole library.
    photos_ = std::make_shared<IPhotoPhotoEnumerator>(std::move(keys), std::move(master));
  }
  SetNavBarIcon(u"resource:images/site.iphoto.png");
  title_ = url;
  SetNavBarText(url);
  loadedRange_ = IndexRange();
  bounds_.begin = 0;
}

IPhotoContentFeed::~IPhotoContentFeed() = default;

void IPhotoContentFeed::Initialize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ContentFeed::Initialize();
  if (feedItem_) feedItem_->stylesheetUrl_ = u"resource:/photography.xslt";
  Set(u"com.vistrama.local-mode", u"true", PropertyGroup::kChangeInitialize);
}

void IPhotoContentFeed::LoadRange(const IndexRange& range) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A request made while a batch is running is dropped, not queued; the caller has to ask again
  // after the update signal.
  if (complete_ || batchInFlight_ > 0) return;
  // Only the end of the range matters, since items are loaded from the start without gaps. With 20
  // loaded, an end of 50 asks for 30 and an end of 10 gives 0, which starts nothing. The 64-bit
  // subtraction cannot overflow.
  const int64_t wanted = std::max<int64_t>(0, int64_t{range.end} - int64_t{loadedRange_.end});
  batchInFlight_ = static_cast<int32_t>(std::min<int64_t>(wanted, kMaxItems));
  if (batchInFlight_ == 0) return;
  // The worker shares ownership of the enumerator, which therefore outlives a feed released during
  // the batch; the feed itself is passed on only weakly.
  std::shared_ptr<IPhotoPhotoEnumerator> photos = photos_;
  const std::weak_ptr<IPhotoContentFeed> self =
      std::static_pointer_cast<IPhotoContentFeed>(weak_from_this().lock());
  const int32_t count = batchInFlight_;
  // A batch without photos to walk still reports, empty, so that the feed
  // completes.
  PostWorkAndReply(
      GetFeedWorkerPool(),
      [photos = std::move(photos), feed = std::weak_ptr<ContentFeed>(self), count] {
        return RunBatch(photos, feed, count);
      },
      self, [](IPhotoContentFeed& feed, Batch batch) { feed.OnBatch(std::move(batch)); });
}

IPhotoContentFeed::Batch IPhotoContentFeed::RunBatch(
    const std::shared_ptr<IPhotoPhotoEnumerator>& photos, const std::weak_ptr<ContentFeed>& feed,
    int32_t wanted) {
  Batch batch;
  // Reports the end at once, so OnBatch completes a feed that has nothing to walk.
  if (!photos) {
    batch.exhausted = true;
    return batch;
  }
  // Photos without their files are passed over and do not count.
  while (static_cast<int32_t>(batch.items.size()) < wanted) {
    const PlistValue* photo = photos->Next();
    if (!photo) {
      // The end is noticed only when Next returns null. If 30 are wanted and exactly 30 remain,
      // this batch is not marked exhausted, and the next request yields an empty one that is.
      batch.exhausted = true;
      break;
    }
    if (ContentItemPtr item = MakePhotoItem(feed, *photo)) batch.items.push_back(std::move(item));
  }
  return batch;
}

void IPhotoContentFeed::OnBatch(Batch batch) {
  const size_t added = AddItems(batch.items, Utf8ToUtf16(std::to_string(index_)), true);
  // Grows by the number AddItems reports, not by the batch size, so the next LoadRange counts from
  // what the feed really took in.
  loadedRange_.end += static_cast<int32_t>(added);
  if (batch.exhausted) {
    SetCompleteRange();
    complete_ = true;
    photos_.reset();
  }
  // Cleared before the signal, so that a handler calling LoadRange can start the next batch at
  // once. The strong pointer below keeps the feed alive while handlers run.
  batchInFlight_ = 0;
  if (ContentFeedPtr self = weak_from_this().lock()) feedUpdated_.emit(self);
}

// Uses the manager held here instead of the process-wide one, so the lookup runs against whichever
// manager this object has.
ContentFeedPtr IPhotoLibraryFeeds::Create(const string16& text) {
  return IPhotoContentFeed::Create(manager_, text);
}

}  // namespace tesselo
