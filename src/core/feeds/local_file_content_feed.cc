/*
 * Turns the image files of one folder into feed items, a slice at a time. LoadRange posts a
 * listing to the feed worker pool; there the iterator yields sorted entries, image files become
 * items, and the batch is posted to the main queue, where DeliverFolderItems adds it and emits the
 * update. The iterator has no lock: pendingCount_, nonzero from LoadRange to delivery, keeps a
 * second listing from touching it. A batch shorter than asked means the folder is exhausted, which
 * ends loading for good.
 */
#include "core/feeds/local_file_content_feed.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <locale>
#include <string>

#include "core/feeds/file_metadata_writer.h"
#include "core/foundation/file_system.h"
#include "core/foundation/file_url.h"
#include "core/foundation/html_entities.h"
#include "core/foundation/path_util.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/url_escape.h"
#include "core/foundation/utf.h"
#include "core/foundation/utf_lossy.h"
#include "core/foundation/worker_pool.h"
#include "core/foundation/xml_writer.h"
#include "core/foundation/xsl_transform.h"

namespace tesselo {

namespace {

constexpr char16 kExifNamespace[] = u"http://schemas.google.com/photos/exif/2007";
constexpr char16 kPhotoNamespace[] = u"http://schemas.google.com/photos/2007";
// A folder is read whole into the sorted list, so its size is bounded.
constexpr size_t kMaxFolderEntries = 200000;

// Makes a sort key only; the entry keeps the case of its name. The cast to unsigned char is needed
// because tolower is undefined for the negative values that bytes above 127 can have as plain
// char.
std::string LowerBytes(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Volumes are the folders inside the mount roots; their names start the bar.
bool VolumeRootOf(const string16& path, string16* root) {
  std::vector<string16> volumes;
  ListVolumes(&volumes);
  for (const string16& volume : volumes) {
    // The slash test keeps out a sibling with a longer name: for a volume /mnt/pic, /mnt/pic/a
    // matches but /mnt/pics does not. The size test comes first so that path[volume.size()] stays
    // inside the string.
    if (path == volume ||
        (path.size() > volume.size() && path.compare(0, volume.size(), volume) == 0 &&
         path[volume.size()] == u'/')) {
      GetParentPath(volume, root);
      return true;
    }
  }
  return false;
}

class NoFileMetadata : public FileMetadataWriter {
 public:
  void WriteSpotlightMetadata(const string16&, XmlWriter*) override {}
};

}  // namespace

FileMetadataWriter* FileMetadataWriter::Fallback() {
  // Never deleted, so a pool thread still running at process exit cannot reach a destroyed writer.
  static NoFileMetadata* const none = new NoFileMetadata;
  return none;
}

std::shared_ptr<DirContentsIterator> DirContentsIterator::Create(const string16& folder) {
  auto iterator = std::make_shared<DirContentsIterator>();
  iterator->folder_ = folder;
  return iterator;
}

void DirContentsIterator::List() {
  // Set before the early returns, so a folder that cannot be opened is tried once and then counts
  // as empty.
  listed_ = true;
  const string16& folder = folder_;
  std::string native;
  if (folder.empty() || !PathToNative(folder, &native)) return;
  DIR* dir = opendir(native.c_str());
  if (!dir) return;
  std::vector<std::pair<std::string, Entry>> named;
  while (dirent* d = readdir(dir)) {
    // The limit applies before sorting, so a larger folder keeps the entries readdir gives first,
    // not the first by name.
    if (named.size() >= kMaxFolderEntries) break;
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    Entry entry;
    const std::string full = native + "/" + name;
    string16 name16;
    if (!ConvertUtf8ToUtf16(name, &name16)) {
      // Shown under its name with the bad bytes replaced; the URL still
      // names the file's own bytes.
      name16 = Utf8ToUtf16Lossy(name);
      entry.url = NativePathToUrl(full);
    }
    entry.path = folder + (folder.back() == u'/' ? u"" : u"/") + name16;
    struct stat st;
    // When stat fails, st is left unset; testing known first keeps it from being read.
    const bool known = stat(full.c_str(), &st) == 0;
    entry.isFile = known && S_ISREG(st.st_mode);
    entry.isFolder = known && S_ISDIR(st.st_mode);
    entry.isHidden = name[0] == '.';
    named.emplace_back(LowerBytes(name), std::move(entry));
  }
  closedir(dir);
  const std::collate<char>& collate = std::use_facet<std::collate<char>>(std::locale());
  // Names that differ only in ASCII case have equal keys; the stable sort leaves them in readdir
  // order.
  std::stable_sort(named.begin(), named.end(), [&collate](const auto& a, const auto& b) {
    return collate.compare(a.first.data(), a.first.data() + a.first.size(), b.first.data(),
                           b.first.data() + b.first.size()) < 0;
  });
  entries_.reserve(named.size());
  for (auto& [key, entry] : named) entries_.push_back(std::move(entry));
}

bool DirContentsIterator::Next(Entry* entry) {
  if (!listed_) List();
  if (next_ >= entries_.size()) return false;
  *entry = entries_[next_++];
  return true;
}

string16 FilePathToUrl(const string16& path) {
  std::string native;
  if (!PathToNative(path, &native)) return string16();
  return NativePathToUrl(native);
}

string16 NativePathToUrl(const std::string& native) {
  std::string escaped;
  static const char kHex[] = "0123456789ABCDEF";
  // Works byte by byte, so a name in any encoding can be written. A space (0x20) becomes %20 and a
  // percent sign (0x25) becomes %25, which keeps a literal %20 in a name distinct from an escaped
  // space.
  for (unsigned char c : native) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  return u"file://" + Utf8ToUtf16(escaped);
}

// Trailing slashes go first, so /a/b/ gives b. Trimming stops at one character, which keeps the
// root as it is; a path without a slash comes back whole.
string16 GetDisplayName(const string16& path) {
  string16 trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == u'/') trimmed.pop_back();
  const size_t slash = trimmed.rfind(u'/');
  if (slash == string16::npos || trimmed.size() == 1) return trimmed;
  return trimmed.substr(slash + 1);
}

void MakeLocalFileItem(const std::weak_ptr<ContentFeed>& feed, const string16& path,
                       std::vector<ContentItemPtr>* items, const string16& file_url) {
  auto item = std::make_shared<ContentItem>(feed);
  const string16 url = file_url.empty() ? FilePathToUrl(path) : file_url;
  // A path without a URL adds no item, so callers must go by the size of the list, not by the
  // number of calls.
  if (url.empty()) return;
  item->link_ = url;
  item->guid_ = url;
  item->title_ = GetDisplayName(path);
  MediaResource thumbnail;
  thumbnail.url = u"thumbnail:" + url;
  item->thumbnails_.push_back(thumbnail);
  MediaResource content;
  content.url = url;
  item->contents_.push_back(content);
  item->canSend_ = false;
  item->canFavorite_ = false;
  // Must come after title_ is set, because the text is built from it.
  SetLocalFileItemText(item.get(), path);
  items->push_back(std::move(item));
}

void SetLocalFileItemText(ContentItem* item, const string16& path) {
  XmlWriter writer(false);
  writer.WriteElement("filename", path);
  const string16 size = FormatFileSize(path);
  if (!size.empty()) writer.WriteElement("file-size", size);
  FileMetadataWriter::Get()->WriteSpotlightMetadata(path, &writer);
  const string16 attributes =
      string16(u"xmlns:exif=\"") + kExifNamespace + u"\" xmlns:gphoto=\"" + kPhotoNamespace + u"\"";
  // Layouts read the item's texts as HTML and decode their references (feeds
  // escape their titles so); a file's name is plain text, shown as it is.
  const string16 title = item->title_;
  // The escaped title is in place only while ToMediaRss runs and is then put back, so no other
  // thread may use the item during this call.
  item->title_ = EncodeHtmlText(title);
  item->mediaRssXml_ = item->ToMediaRss(attributes, writer.GetText());
  item->title_ = title;
}

LocalFileContentFeed::LocalFileContentFeed(const string16& url)
    : ContentFeed(kContentSourceLocalFolder, url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetNavBarIcon(u"resource:images/site.local.png");
  const string16 folder = FileUrlToPath(url);
  title_ = folder;

  std::vector<string16> names;
  string16 volume_root;
  const bool on_volume = VolumeRootOf(folder, &volume_root);
  string16 path = folder;
  // Climbs from the folder, putting each name in front of those below it. On a volume it stops
  // short of the mount root: with /mnt/usb mounted, /mnt/usb/a gives usb, then a. The guard bounds
  // the climb if the parents never settle.
  for (int guard = 0; !path.empty() && guard < 4096; ++guard) {
    if (on_volume && path == volume_root) break;
    names.insert(names.begin(), GetDisplayName(path));
    string16 parent;
    if (!GetParentPath(path, &parent) || parent == path) break;
    path = parent;
  }
  string16 text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) text += kNavBarSeparator;
    text += names[i];
  }
  SetNavBarText(text);

  iterator_ = DirContentsIterator::Create(folder);
  layoutRef_ = {u"Local", u"local:" + url};

  const std::string data = "<v:feedData xmlns:v=\"" + Utf16ToUtf8(kLayoutNamespaceUri) +
                           "\"><v:hide-favorite-feed>true</v:hide-favorite-feed></v:feedData>";
  if (DomDocumentPtr document = DomDocument::ParseXml(data, string16(), 0)) {
    if (DomNodePtr root = document->GetDocumentElement()) SetFeedData(root->CloneNode(true));
  }
  // Only the start is known here; the end waits until a delivery finds the folder exhausted.
  bounds_.begin = 0;
}

void LocalFileContentFeed::Initialize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ContentFeed::Initialize();
  if (feedItem_) feedItem_->stylesheetUrl_ = u"resource:/photography.xslt";
  Set(u"com.vistrama.local-mode", u"true", PropertyGroup::kChangeInitialize);
}

void LocalFileContentFeed::LoadRange(const IndexRange& range) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A request made during a listing is dropped, not queued; whoever still needs more must ask
  // again after the update signal.
  if (finished_ || pendingCount_ >= 1) return;
  // Counts from what is already loaded: with 40 items loaded, a range ending at 100 asks for 60.
  // The 64-bit operands keep the subtraction from overflowing.
  const int64_t count = int64_t{range.end} - int64_t{loadedRange_.end};
  if (count < 1) return;
  // Keeps the feed alive until it has delivered; a feed nobody owns cannot list.
  // The worker's own copy of the reference goes back to the main thread too.
  MainThreadRef<LocalFileContentFeed> self(
      std::static_pointer_cast<LocalFileContentFeed>(weak_from_this().lock()));
  if (!self) return;
  // Marks the feed as listing before the task is posted. A request above kMaxItems is cut to it,
  // so a long range takes several rounds.
  pendingCount_ = static_cast<int32_t>(std::min<int64_t>(count, kMaxItems));
  std::shared_ptr<DirContentsIterator> iterator = iterator_;
  const int32_t wanted = pendingCount_;
  GetFeedWorkerPool()->Post([self, iterator, wanted] {
    const std::weak_ptr<ContentFeed> feed = self.shared();
    std::vector<ContentItemPtr> items;
    DirContentsIterator::Entry entry;
    // Skipped entries do not count towards wanted. The size is tested before Next is called; the
    // other way round, a full batch would consume one more entry and lose it.
    while (static_cast<int32_t>(items.size()) < wanted && iterator->Next(&entry)) {
      if (!entry.isFile || entry.isHidden || !IsImageFile(entry.path)) continue;
      MakeLocalFileItem(feed, entry.path, &items, entry.url);
    }
    // Moved, not copied: the main thread may be done with them before this
    // task is destroyed here.
    ThreadQueue::Main()->Post(
        [self, items = std::move(items)] { self->DeliverFolderItems(items); });
  });
}

void LocalFileContentFeed::DeliverFolderItems(const std::vector<ContentItemPtr>& items) {
  const size_t added = AddItems(items, url_, true);
  loadedRange_.end += static_cast<int32_t>(added);
  // Compares what the worker found, not what AddItems accepted, since only the former tells that
  // the folder ran out. If 60 were wanted and 60 came, the feed stays open even when nothing is
  // left; the next listing then brings 0 and finishes it, without an error because items_ is not
  // empty.
  if (static_cast<int32_t>(items.size()) < pendingCount_) {
    SetCompleteRange();
    finished_ = true;
    // A folder without pictures (empty, or other files only).
    if (items_.empty()) loadError_.kind = FeedLoadError::kNoItems;
  }
  // Cleared after the comparison above, which needs it, and before the signal, so that a listener
  // can call LoadRange from its slot.
  pendingCount_ = 0;
  if (ContentFeedPtr self = weak_from_this().lock()) feedUpdated_.emit(self);
}

}  // namespace tesselo
