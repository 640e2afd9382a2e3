// The photos of one album, one event or the whole photo library as a feed
// (content source 33), loaded in batches on the feed worker pool as the wall
// asks for ranges.
#ifndef VISTRAMA_PLATFORM_LINUX_CHANNELS_IPHOTO_CONTENT_FEED_H_
#define VISTRAMA_PLATFORM_LINUX_CHANNELS_IPHOTO_CONTENT_FEED_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/photo_library_feeds.h"

namespace tesselo {

class IPhotoAlbumManager;
class IPhotoMasterList;
class PlistValue;

// Walks the photo dictionaries of a feed: an album's keys looked up in the
// master list, or (all photos) the master list sorted newest first, the
// sort made on the first batch. Only the feed worker touches it, one batch at
// a time.
class IPhotoPhotoEnumerator {
 public:
  IPhotoPhotoEnumerator(std::shared_ptr<const std::vector<std::string>> keys,
                        std::shared_ptr<const IPhotoMasterList> master);

  // The next photo dictionary; null once exhausted. A key that names no
  // photo dictionary is passed over.
  const PlistValue* Next();

 private:
  const std::shared_ptr<const std::vector<std::string>> keys_;  // null for all photos
  const std::shared_ptr<const IPhotoMasterList> master_;
  std::vector<const PlistValue*> sorted_;
  bool prepared_ = false;
  size_t next_ = 0;
};

// Held by shared pointer; made and owned by the album manager, on the main
// thread. Main thread only: batches run on the feed worker with data only
// (the enumerator, the wanted count, the feed's weak pointer), and their
// items come back to the main queue, dropped when the feed is gone.
//
// States: idle -> a batch in flight (LoadRange wants more than is loaded)
// -> idle ... -> complete (the enumerator ran out), never loading again.
class IPhotoContentFeed : public ContentFeed {
 public:
  enum Kind { kAllPhotos = 0, kAlbum = 1 };

  // The manager's feed that `text` names: a position in decimal digits,
  // else a feed URL; null when none. Main thread.
  static ContentFeedPtr Create(const string16& text);
  static ContentFeedPtr Create(IPhotoAlbumManager* manager, const string16& text);

  // `keys` is the album's key list (none for all photos); `master` the
  // library's photos.
  IPhotoContentFeed(int index, const string16& url,
                    std::shared_ptr<const std::vector<std::string>> keys,
                    std::shared_ptr<const IPhotoMasterList> master, int photo_count, Kind kind);
  ~IPhotoContentFeed() override;

  void Initialize() override;
  void LoadRange(const IndexRange& range) override;
  bool IsLoading() const override { return batchInFlight_ > 0; }

  Kind kind() const { return kind_; }
  int index() const { return index_; }
  int photo_count() const { return photoCount_; }
  bool complete() const { return complete_; }

 private:
  struct Batch {
    std::vector<ContentItemPtr> items;
    bool exhausted = false;
  };
  static Batch RunBatch(const std::shared_ptr<IPhotoPhotoEnumerator>& photos,
                        const std::weak_ptr<ContentFeed>& feed, int32_t wanted);
  void OnBatch(Batch batch);

  const Kind kind_;
  std::shared_ptr<IPhotoPhotoEnumerator> photos_;  // none once complete
  int32_t batchInFlight_ = 0;
  bool complete_ = false;
  const int index_;
  const int photoCount_;
};

// The installed maker of album feeds: the manager's feeds.
class IPhotoLibraryFeeds : public PhotoLibraryFeeds {
 public:
  explicit IPhotoLibraryFeeds(IPhotoAlbumManager* manager) : manager_(manager) {}
  ContentFeedPtr Create(const string16& text) override;

 private:
  IPhotoAlbumManager* const manager_;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_CHANNELS_IPHOTO_CONTENT_FEED_H_
