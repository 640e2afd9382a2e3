// The user's photo library: one feed of all its photos, one per album and
// one per event, read once per process from the library's album file (an XML
// property list) on a thread of its own.
#ifndef VISTRAMA_PLATFORM_LINUX_CHANNELS_IPHOTO_ALBUM_MANAGER_H_
#define VISTRAMA_PLATFORM_LINUX_CHANNELS_IPHOTO_ALBUM_MANAGER_H_

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "platform/linux/channels/property_list.h"

namespace tesselo {

extern const char16 kPhotoLibrarySettingsSection[];  // "PhotoLibrary"
extern const char16 kPhotoLibraryPathKey[];          // "Path"
extern const char16 kPhotoLibraryDefaultPath[];      // "iPhoto Library/AlbumData.xml"
extern const char16 kAllPhotosAlbumId[];             // "iphoto.all-photos"
extern const char16 kPhotoLibraryUrlPrefix[];        // "file://iphoto/"

// The library's photo dictionaries ("Master Image List"), by key and in file
// order. Immutable once read; any thread.
class IPhotoMasterList {
 public:
  IPhotoMasterList(std::shared_ptr<const PlistValue> document, const PlistValue* photos);

  const PlistValue* Find(std::string_view key) const;
  // Every photo dictionary (entries of other types are left out).
  const std::vector<const PlistValue*>& photos() const { return photos_; }
  size_t size() const { return photos_.size(); }

 private:
  const std::shared_ptr<const PlistValue> document_;  // keeps the values alive
  std::vector<const PlistValue*> photos_;
  std::unordered_map<std::string_view, const PlistValue*> byKey_;
};

// One feed of the library, as the loader reads it off the album file.
struct IPhotoAlbumRecord {
  bool allPhotos = false;
  int index = 0;  // the feed index: 0, then albums and events in file order
  string16 id;    // "iphoto.all-photos", an "AlbumName" or a "RollName"
  string16 url;   // "file://iphoto/" + id
  std::shared_ptr<const std::vector<std::string>> keys;  // none for all photos
  int photoCount = 0;
};

// What one read of the album file gives: plain data, made on the loader
// thread. `found` is false when there is no file or it is no property list.
struct IPhotoLibraryData {
  bool found = false;
  std::shared_ptr<const IPhotoMasterList> master;
  // Positions 0 (all photos), the albums, then the events in reverse.
  std::vector<IPhotoAlbumRecord> records;
  int firstAlbum = -1;
  int firstEvent = -1;
};

// Reads the album file at `native_path` (system bytes). Any thread.
IPhotoLibraryData ReadIPhotoLibrary(const std::string& native_path);

// There is one per process (Instance); tests make their own. Made on the
// main thread. The accessors take the mutex and may be called on any thread,
// except GetAlbum and FindAlbum (feeds belong to the main thread). Feeds are
// made, swapped in and released on the main thread; the loader thread reads
// the file into plain data and hands it over by a main-queue task, dropped
// when the manager is gone.
class IPhotoAlbumManager {
 public:
  // Not owned; no virtual destructor. Called on the main thread with the
  // manager's mutex held: it must not call the manager back. Lock order:
  // the manager's mutex, then the listener's own.
  class Listener {
   public:
    virtual void OnAlbumsChanged(IPhotoAlbumManager* manager) = 0;

   protected:
    ~Listener() = default;
  };

  // The process's manager, made on first use (on the main thread) and never
  // freed: its feeds would otherwise be released after the registries they
  // leave.
  static IPhotoAlbumManager* Instance();

  IPhotoAlbumManager();
  ~IPhotoAlbumManager();
  IPhotoAlbumManager(const IPhotoAlbumManager&) = delete;
  IPhotoAlbumManager& operator=(const IPhotoAlbumManager&) = delete;

  // Replaces the one listener (null clears it), under the mutex. Any thread.
  void SetListener(Listener* listener);
  // Clears the listener when it is `listener`; another one set since stays.
  void RemoveListener(Listener* listener);
  // When not loaded: starts reading the library on a detached thread. The
  // library is read once; later calls do nothing. Any thread.
  void EnsureLoading();
  bool IsLoaded();
  // True while the loader thread runs.
  bool IsLoading();

  int GetAlbumCount();
  // Main thread only; null out of range.
  ContentFeedPtr GetAlbum(int position);
  // The first feed whose URL is exactly `url`; main thread only.
  ContentFeedPtr FindAlbum(const string16& url);
  // Empty, 0 or -1 out of range / when none.
  string16 GetAlbumId(int position);
  int GetAlbumPhotoCount(int position);
  int GetFirstAlbumIndex();
  int GetFirstEventIndex();
  std::shared_ptr<const IPhotoMasterList> GetMasterImageList();

  // The album file: the setting "PhotoLibrary"/"Path" when set (a relative
  // path from the pictures folder), else "iPhoto Library/AlbumData.xml" in
  // the pictures folder, the first that exists; empty when none does. Any
  // thread; takes no lock.
  static string16 FindAlbumData();
  // FindAlbumData names a regular file.
  static bool HasLibrary();

  // Tests only: the reader's result is applied as the loader's task would.
  void ApplyForTesting(IPhotoLibraryData data) { Apply(std::move(data)); }

 private:
  enum State { kNotLoaded = 0, kLoading = 1, kLoaded = 2 };

  // Main thread: makes the feeds, swaps them in, tells the listener, loaded.
  void Apply(IPhotoLibraryData data);

  Listener* listener_ = nullptr;
  std::vector<ContentFeedPtr> albums_;
  std::vector<IPhotoAlbumRecord> records_;  // parallel to albums_
  std::mutex mutex_;                        // guards every field above and below
  State state_ = kNotLoaded;
  std::shared_ptr<const IPhotoMasterList> master_;
  int firstAlbum_ = -1;
  int firstEvent_ = -1;
  // Made on the main thread, copied to the loader.
  WeakPtr<IPhotoAlbumManager> self_;
  WeakPtrFactory<IPhotoAlbumManager> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_CHANNELS_IPHOTO_ALBUM_MANAGER_H_
