/*
 * Turns the photo library's album file into feeds in two stages. ReadIPhotoLibrary builds plain
 * records on a detached thread, and Apply then makes one feed from each record on the main thread
 * and swaps everything in under the mutex. The state moves only forward, from not loaded through
 * loading to loaded, and a failed read ends in loaded too, so nobody waits forever. Records and
 * feeds stay parallel, so one position addresses both.
 */
#include "platform/linux/channels/iphoto_album_manager.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "core/foundation/app_data.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/detached_thread.h"
#include "core/foundation/file_system.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "platform/linux/channels/iphoto_content_feed.h"

namespace tesselo {

const char16 kPhotoLibrarySettingsSection[] = u"PhotoLibrary";
const char16 kPhotoLibraryPathKey[] = u"Path";
const char16 kPhotoLibraryDefaultPath[] = u"iPhoto Library/AlbumData.xml";
const char16 kAllPhotosAlbumId[] = u"iphoto.all-photos";
const char16 kPhotoLibraryUrlPrefix[] = u"file://iphoto/";

namespace {

// The texts of a key list; keys written as numbers count as their digits.
std::shared_ptr<const std::vector<std::string>> KeysOf(const PlistValue& list) {
  auto keys = std::make_shared<std::vector<std::string>>();
  keys->reserve(list.items().size());
  for (const PlistValue& key : list.items()) {
    if (key.IsString() || key.IsNumber()) keys->push_back(key.text());
  }
  return keys;
}

// The records of the albums (or events) of `list`, indices from `first`:
// only dictionaries with a key list and a name.
std::vector<IPhotoAlbumRecord> ReadAlbums(const PlistValue* list, const char* name_key, int first) {
  // An entry that is skipped uses up no index. With `first` 1 and three entries of which the
  // second has no name, the two records get indices 1 and 2.
  std::vector<IPhotoAlbumRecord> records;
  if (!list) return records;
  for (const PlistValue& album : list->items()) {
    if (!album.IsDict()) continue;
    const PlistValue* keys = album.FindArray("KeyList");
    const PlistValue* name = album.FindString(name_key);
    string16 id;
    if (!keys || !name || !ConvertUtf8ToUtf16(name->text(), &id)) continue;
    IPhotoAlbumRecord record;
    record.index = first + static_cast<int>(records.size());
    record.id = id;
    record.url = kPhotoLibraryUrlPrefix + id;
    record.keys = KeysOf(*keys);
    // Counts the keys listed, whether or not the master list has a photo for each, so a feed may
    // end up with fewer items than this.
    record.photoCount = static_cast<int>(record.keys->size());
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

// `photos` must lie inside `document`: the pointers and the string views kept here refer to its
// values, and holding the document is what keeps them valid.
IPhotoMasterList::IPhotoMasterList(std::shared_ptr<const PlistValue> document,
                                   const PlistValue* photos)
    : document_(std::move(document)) {
  if (!photos) return;
  photos_.reserve(photos->items().size());
  byKey_.reserve(photos->items().size());
  for (size_t i = 0; i < photos->items().size(); ++i) {
    const PlistValue* photo = &photos->items()[i];
    if (!photo->IsDict()) continue;
    photos_.push_back(photo);
    // keys() runs parallel to items(), so `i` has to count the skipped entries too. When a key
    // occurs twice, emplace keeps the first photo for Find, while photos_ holds both.
    byKey_.emplace(photos->keys()[i], photo);
  }
}

const PlistValue* IPhotoMasterList::Find(std::string_view key) const {
  const auto found = byKey_.find(key);
  return found == byKey_.end() ? nullptr : found->second;
}

IPhotoLibraryData ReadIPhotoLibrary(const std::string& native_path) {
  IPhotoLibraryData data;
  std::shared_ptr<const PlistValue> document = ReadPropertyListFile(native_path);
  if (!document || !document->IsDict()) return data;
  // Set before the photo list is looked up. A property list without one therefore counts as found
  // with no records, and Apply replaces the feeds with none; an unreadable file leaves `found`
  // false, and Apply keeps what it has.
  data.found = true;
  const PlistValue* photos = document->FindDict("Master Image List");
  if (!photos) return data;
  data.master = std::make_shared<IPhotoMasterList>(document, photos);

  // The all-photos record comes first and keeps the default index 0, which is why the albums start
  // at 1.
  IPhotoAlbumRecord all;
  all.allPhotos = true;
  all.id = kAllPhotosAlbumId;
  all.url = string16(kPhotoLibraryUrlPrefix) + kAllPhotosAlbumId;
  all.photoCount = static_cast<int>(data.master->size());
  data.records.push_back(std::move(all));

  std::vector<IPhotoAlbumRecord> albums =
      ReadAlbums(document->FindArray("List of Albums"), "AlbumName", 1);
  const int album_count = static_cast<int>(albums.size());
  if (album_count > 0) data.firstAlbum = 1;
  for (IPhotoAlbumRecord& album : albums) data.records.push_back(std::move(album));

  std::vector<IPhotoAlbumRecord> events =
      ReadAlbums(document->FindArray("List of Rolls"), "RollName", 1 + album_count);
  // Events continue the numbering after the albums. With 3 albums and 2 events, the events have
  // indices 4 and 5 and firstEvent is 4. As they are appended in reverse, position 4 holds index 5
  // and position 5 holds index 4, so position and feed index must not be mixed up for events.
  if (!events.empty()) data.firstEvent = 1 + album_count;
  // The newest event first; the feed indices stay in file order.
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    data.records.push_back(std::move(*event));
  }
  return data;
}

IPhotoAlbumManager* IPhotoAlbumManager::Instance() {
  static IPhotoAlbumManager* const manager = new IPhotoAlbumManager;
  return manager;
}

IPhotoAlbumManager::IPhotoAlbumManager() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Taken in the body because weakFactory_ is declared after self_ and is not yet constructed when
  // self_ is. EnsureLoading then only copies this pointer, on whichever thread it runs.
  self_ = weakFactory_.GetWeakPtr();
}

IPhotoAlbumManager::~IPhotoAlbumManager() = default;

void IPhotoAlbumManager::SetListener(Listener* listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = listener;
}

void IPhotoAlbumManager::RemoveListener(Listener* listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Apply calls the listener with this mutex held. Once this returns, no call to `listener` is
  // running and none will start unless it is set again, so its owner may then destroy it.
  if (listener_ == listener) listener_ = nullptr;
}

void IPhotoAlbumManager::EnsureLoading() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The check and the change to kLoading happen under one lock, so two threads calling at once
  // start a single read.
  if (state_ != kNotLoaded) return;
  state_ = kLoading;
  std::string native;
  const string16 path = FindAlbumData();
  // An empty `native` stands for no usable file. The thread still starts and posts an empty
  // result, so this case reaches kLoaded by the same path as the others.
  if (path.empty() || !PathToNative(path, &native)) native.clear();
  // The thread gets copies of the weak pointer and the path, never `this`, because the manager may
  // be destroyed while the file is being read.
  const bool started = StartDetachedThread([self = self_, native] {
    IPhotoLibraryData data;
    if (!native.empty()) data = ReadIPhotoLibrary(native);
    PostToMain(self, [data = std::move(data)](IPhotoAlbumManager& manager) mutable {
      manager.Apply(std::move(data));
    });
  });
  // Without a thread there is nothing to wait for: loaded, empty.
  if (!started) {
    // Posted instead of called directly: Apply locks mutex_, which is held here and is not
    // recursive, and it must run on the main thread, which this may not be.
    PostToMain(self_, [](IPhotoAlbumManager& manager) { manager.Apply(IPhotoLibraryData()); });
  }
}

void IPhotoAlbumManager::Apply(IPhotoLibraryData data) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The feeds are built before the mutex is taken, so accessors on other threads are not held up
  // by it.
  std::vector<ContentFeedPtr> feeds;
  feeds.reserve(data.records.size());
  for (const IPhotoAlbumRecord& record : data.records) {
    auto feed = std::make_shared<IPhotoContentFeed>(
        record.index, record.url, record.keys, data.master, record.photoCount,
        record.allPhotos ? IPhotoContentFeed::kAllPhotos : IPhotoContentFeed::kAlbum);
    feed->Initialize();
    feed->title_ = record.id;
    feed->SetNavBarText(record.id);
    feeds.push_back(std::move(feed));
  }
  std::vector<ContentFeedPtr> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // These fields change together under one lock, so no accessor sees new records beside old
    // feeds or a stale first index.
    if (data.found) {
      old.swap(albums_);
      albums_ = std::move(feeds);
      records_ = std::move(data.records);
      master_ = std::move(data.master);
      firstAlbum_ = data.firstAlbum;
      firstEvent_ = data.firstEvent;
    }
    state_ = kLoaded;
    // Comes after the state and the lists are updated, and also after a read that found nothing,
    // so a listener hears of the end of loading either way.
    if (listener_) listener_->OnAlbumsChanged(this);
  }
  // The old feeds go here, on the main thread, out of the lock.
}

bool IPhotoAlbumManager::IsLoaded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == kLoaded;
}

bool IPhotoAlbumManager::IsLoading() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == kLoading;
}

int IPhotoAlbumManager::GetAlbumCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(albums_.size());
}

ContentFeedPtr IPhotoAlbumManager::GetAlbum(int position) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::lock_guard<std::mutex> lock(mutex_);
  if (position < 0 || position >= static_cast<int>(albums_.size())) return nullptr;
  return albums_[static_cast<size_t>(position)];
}

ContentFeedPtr IPhotoAlbumManager::FindAlbum(const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < records_.size(); ++i) {
    // The index found in records_ is valid for albums_ because Apply replaces both at once, with
    // the same length and order. If an album and an event share a name they share a URL, and the
    // album is returned because albums come first.
    if (records_[i].url == url) return albums_[i];
  }
  return nullptr;
}

string16 IPhotoAlbumManager::GetAlbumId(int position) {
  std::lock_guard<std::mutex> lock(mutex_);
  // `position` counts as in GetAlbum, not by feed index. Before the library is loaded the list is
  // empty, so any position is out of range.
  if (position < 0 || position >= static_cast<int>(records_.size())) return string16();
  return records_[static_cast<size_t>(position)].id;
}

int IPhotoAlbumManager::GetAlbumPhotoCount(int position) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (position < 0 || position >= static_cast<int>(records_.size())) return 0;
  return records_[static_cast<size_t>(position)].photoCount;
}

int IPhotoAlbumManager::GetFirstAlbumIndex() {
  std::lock_guard<std::mutex> lock(mutex_);
  return firstAlbum_;
}

int IPhotoAlbumManager::GetFirstEventIndex() {
  std::lock_guard<std::mutex> lock(mutex_);
  return firstEvent_;
}

std::shared_ptr<const IPhotoMasterList> IPhotoAlbumManager::GetMasterImageList() {
  std::lock_guard<std::mutex> lock(mutex_);
  return master_;
}

string16 IPhotoAlbumManager::FindAlbumData() {
  AppData* folders = AppData::Get();
  const string16 pictures = folders ? folders->GetPicturesFolder() : string16();
  // Absolute paths pass unchanged and an empty one stays empty, meaning no candidate. A relative
  // path is joined with exactly one slash between, so "/data/Pictures" and "/data/Pictures/" give
  // the same result; without a pictures folder it becomes empty.
  auto in_pictures = [&pictures](const string16& path) {
    if (path.empty() || path[0] == u'/') return path;
    if (pictures.empty()) return string16();
    return pictures + (pictures.back() == u'/' ? u"" : u"/") + path;
  };
  const string16 set =
      ConfigSettings::Instance()->Get(kPhotoLibrarySettingsSection, kPhotoLibraryPathKey, u"");
  // The configured path is tried first, and one that does not exist falls through to the default.
  for (const string16& candidate : {in_pictures(set), in_pictures(kPhotoLibraryDefaultPath)}) {
    std::string native;
    if (candidate.empty() || !PathToNative(candidate, &native)) continue;
    // F_OK asks only whether the path exists, so a directory passes as well; HasLibrary adds the
    // test for a regular file.
    if (access(native.c_str(), F_OK) == 0) return candidate;
  }
  return string16();
}

bool IPhotoAlbumManager::HasLibrary() {
  const string16 path = FindAlbumData();
  return !path.empty() && IsRegularFile(path);
}

}  // namespace tesselo
