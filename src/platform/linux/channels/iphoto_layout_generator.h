// The photo library's section of the sidebar's local places: one row per
// album feed of the album manager, with headers over the albums and the
// events, icons, photo counts and the URIs that open each feed.
#ifndef VISTRAMA_PLATFORM_LINUX_CHANNELS_IPHOTO_LAYOUT_GENERATOR_H_
#define VISTRAMA_PLATFORM_LINUX_CHANNELS_IPHOTO_LAYOUT_GENERATOR_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/channels/layout_generators.h"
#include "core/foundation/string16.h"
#include "core/render/ui_part.h"
#include "platform/linux/channels/iphoto_album_manager.h"

namespace tesselo {

// Made on the main thread (by the local places) and the manager's listener
// from construction to destruction; the manager must outlive it. BuildItems
// runs on a local-layout worker and waits, at most kLoadWait, for the
// library to be read; Cancel (any thread) ends the wait at once. The
// manager's mutex is taken before this one.
class IPhotoLayoutGenerator : public LayoutGenerator, public IPhotoAlbumManager::Listener {
 public:
  static constexpr std::chrono::seconds kLoadWait{10};

  // The keys name texts of the localized-string table.
  IPhotoLayoutGenerator(IPhotoAlbumManager* manager, const std::string& title_key,
                        const std::string& tooltip_key, const UIPart& icon,
                        const UIPart& pressed_icon);
  ~IPhotoLayoutGenerator() override;

  // "subheader:iphoto", opening "local:iphoto:"; asks the library to load.
  LayoutSubheader BuildLayout() override;
  // The rows; `path` is not used.
  void BuildItems(const string16& path, LayoutSubheader& section) override;
  // Source 33 and `path` (a position, or an album's feed URL).
  LocalFeedSource GetFeedSource(const string16& path) override;
  string16 GetName() const override { return name_; }
  string16 GetLayoutUri() const override;

  // Releases a build waiting for the library. Any thread.
  void Cancel();
  void OnAlbumsChanged(IPhotoAlbumManager* manager) override;

  // Tests only, before any build: how long BuildItems waits for the
  // library, and a hook it calls on its worker as it begins to wait.
  void SetLoadWaitForTesting(std::chrono::milliseconds wait) { loadWait_ = wait; }
  void SetWaitHookForTesting(std::function<void()> hook) { waitHook_ = std::move(hook); }

 private:
  // The row's button, when its id or position calls for one.
  bool MakeRowButton(const string16& id, int position, int first_album, int first_event,
                     LayoutButton* button) const;
  void SetReady();

  IPhotoAlbumManager* const manager_;
  const string16 name_;
  const std::string titleKey_;
  const std::string tooltipKey_;
  // The special rows' icons, by album id.
  const std::map<string16, std::string> specialIcons_;
  std::chrono::milliseconds loadWait_{kLoadWait};
  std::function<void()> waitHook_;
  bool ready_ = false;  // guarded by mutex_
  std::mutex mutex_;
  std::condition_variable readyChanged_;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_CHANNELS_IPHOTO_LAYOUT_GENERATOR_H_
