// The images of one local folder, listed a slice at a time on the feed worker
// pool as the wall asks for ranges.
#ifndef VISTRAMA_CORE_FEEDS_LOCAL_FILE_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_LOCAL_FILE_CONTENT_FEED_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"

namespace tesselo {

// The first level of a folder, sorted by lower-cased UTF-8 name in the
// process locale's collation; one thread at a time. The folder is read on the
// first Next, not by Create, so that a large folder is read on the thread that
// iterates (the feed pool), never on the thread that makes the feed.
class DirContentsIterator {
 public:
  struct Entry {
    // A name that is not UTF-8 has its bad bytes replaced here, and `url`
    // (otherwise empty) names the file's own bytes.
    string16 path;
    string16 url;
    // What the entry is once symbolic links are followed: a regular file, a
    // folder, or (both false) anything else, a broken link say.
    bool isFile = false;
    bool isFolder = false;
    // The name begins with ".".
    bool isHidden = false;
  };
  // An unreadable folder gives an iterator that yields nothing.
  static std::shared_ptr<DirContentsIterator> Create(const string16& folder);
  // False when the folder is exhausted.
  bool Next(Entry* entry);

 private:
  void List();

  string16 folder_;
  bool listed_ = false;
  std::vector<Entry> entries_;
  size_t next_ = 0;
};

// "file://" and the escaped path.
string16 FilePathToUrl(const string16& path);
// The same for a path in the file system's own bytes, UTF-8 or not.
string16 NativePathToUrl(const std::string& native);
// The last name of the path ("/" for the root).
string16 GetDisplayName(const string16& path);

// Held by shared pointer. Main thread only; the listing runs on the feed
// worker pool and hands its items back through the main queue.
//
// States: idle -> listing (LoadRange wants more than is loaded) -> idle
// (delivery) ... -> finished (a delivery brought fewer than asked). At most one
// listing runs per feed; a finished feed never lists again and its bounds end
// at its item count.
class LocalFileContentFeed : public ContentFeed {
 public:
  static constexpr char16 kNavBarSeparator[] = u" \u25B8\u00A0";

  // `url` is the folder's file URL.
  explicit LocalFileContentFeed(const string16& url);

  void Initialize() override;
  void LoadRange(const IndexRange& range) override;

  bool finished() const { return finished_; }
  bool IsListing() const { return pendingCount_ > 0; }
  bool IsLoading() const override { return IsListing(); }

 private:
  void DeliverFolderItems(const std::vector<ContentItemPtr>& items);

  std::shared_ptr<DirContentsIterator> iterator_;
  int32_t pendingCount_ = 0;
  bool finished_ = false;
};

// The folder item of one image file; runs on any thread and touches nothing
// of the feed but the weak reference. `file_url`, when not empty, is the
// item's URL instead of the one made from `path`.
void MakeLocalFileItem(const std::weak_ptr<ContentFeed>& feed, const string16& path,
                       std::vector<ContentItemPtr>* items, const string16& file_url = string16());

// Sets the item's Media RSS text, with the photo namespaces (exif, gphoto)
// declared and the file's own facts as extra content: "filename",
// "file-size" and what the installed FileMetadataWriter writes. The title is
// taken as plain text. Any thread.
void SetLocalFileItemText(ContentItem* item, const string16& path);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_LOCAL_FILE_CONTENT_FEED_H_
