// The user's own places in the sidebar (folders, mounted disks): layouts of
// the "local:" scheme built on demand by one generator per place, in the form
// of a downloaded channel layout, and the folder feeds they open.
//
// A local URI is "local:" + a generator's name + a path the generator reads:
// "local:dir-/home/me:/home/me/Pictures" or "local:volume:" (the disk list).
#ifndef VISTRAMA_CORE_CHANNELS_LOCAL_LAYOUT_H_
#define VISTRAMA_CORE_CHANNELS_LOCAL_LAYOUT_H_

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/channels/layout.h"
#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

class ContentFeed;
class LayoutGenerator;
struct LocalFeedSource;

extern const char16 kLocalLayoutScheme[];      // "local:"
extern const char16 kLastLocalLayoutUriKey[];  // "LastLocalLayoutURI"

// Always held by shared pointer (LocalLayout::Create). Generators are added
// once, by Generate during Start; the workers read them under mutex_. The
// listener is set, cleared and called on the main thread only.
//
// Each BuildLayoutAsync or OpenFeedAsync starts one detached worker that owns
// a share of this object from its start and moves that share into the result
// it posts to the main queue, so the last release always happens on the main
// thread, even when every other owner let go while the worker ran. A result
// that arrives while no listener is set reaches nobody.
class LocalLayout : public std::enable_shared_from_this<LocalLayout> {
 public:
  // Not owned; no virtual destructor. Main thread.
  class Listener {
   public:
    // A layout BuildLayoutAsync was asked for.
    virtual void OnLocalLayoutReady(LocalLayout* local, const Layout& layout) = 0;
    // OpenFeedAsync was just asked for these parameters.
    virtual void OnLocalLayoutRequested(LocalLayout* local, const LayoutBase::Params& params) = 0;
    // The feed OpenFeedAsync was asked for; null when no generator made one.
    virtual void OnLocalLayoutFeed(LocalLayout* local, const std::shared_ptr<ContentFeed>& feed,
                                   const LayoutBase::Params& params) = 0;

   protected:
    ~Listener() = default;
  };

  // The platform's local layout (LocalLayoutFactory), started. Without an
  // installed factory, one without places. Main thread.
  static std::shared_ptr<LocalLayout> Create();

  virtual ~LocalLayout();
  LocalLayout(const LocalLayout&) = delete;
  LocalLayout& operator=(const LocalLayout&) = delete;

  // Calls Generate under the mutex. Create calls it once.
  void Start();
  // Takes ownership; enters the generator under its name (the first of a
  // name keeps the entry). Null is ignored. Any thread.
  void AddGenerator(std::unique_ptr<LayoutGenerator> generator);
  void SetListener(Listener* listener) { listener_ = listener; }
  // Releases a build that waits in a generator (for a place still being
  // read) at once; the sidebar calls it as it goes. The base has none. Main
  // thread.
  virtual void Cancel() {}

  // The preference "LastLocalLayoutURI" when set and not empty, else the
  // first generator's layout URI, else empty. Main thread.
  string16 GetDefaultUri();

  // Builds the layout of params.uri on a worker and hands it to
  // Listener::OnLocalLayoutReady. Main thread; nothing happens unless the
  // object is held by shared pointer.
  void BuildLayoutAsync(const LayoutBase::Params& params);
  // `path` is a local URI without "local:"; the parameters' uri becomes
  // "local:" + path. Tells Listener::OnLocalLayoutRequested at once, finds
  // the feed on a worker and hands it to Listener::OnLocalLayoutFeed. Feeds
  // belong to the main thread, so the worker only chooses what to open and
  // the feed is made in the delivery, on the main thread. Main thread.
  void OpenFeedAsync(const string16& path, const LayoutBase::Params& params);

  // What a worker of BuildLayoutAsync does: every place's section; when a
  // generator claims the path (the first whose name begins it), the
  // separator and the folder's section after them, which becomes current.
  // Any thread; takes the mutex.
  Layout BuildLayout(const LayoutBase::Params& params);

  // The grey 2 x 1 rule between the places and a folder's items.
  static void AddSeparator(LayoutSubheader& section);

 protected:
  LocalLayout() = default;

  // Adds the platform's generators with AddGenerator. Under the mutex.
  virtual void Generate() = 0;

 private:
  // What OpenFeedAsync's worker looks for: the feed source of the first
  // generator whose name begins `path` and that gives one. Takes the mutex.
  LocalFeedSource ChooseFeed(const string16& path);

  // Guards the generators and serializes the workers; recursive because
  // Start holds it while Generate calls AddGenerator.
  std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<LayoutGenerator>> generators_;
  std::map<string16, LayoutGenerator*> generatorsByName_;
  // The first generator's layout URI, apart from mutex_ so that the main
  // thread never waits for a worker walking a slow folder.
  std::mutex defaultUriMutex_;
  string16 firstLayoutUri_;
  Listener* listener_ = nullptr;
};

// The platform's maker of local layouts, installed at start-up. Main thread.
class LocalLayoutFactory : public InstalledService<LocalLayoutFactory> {
 public:
  // One that makes local layouts without places.
  static LocalLayoutFactory* Fallback();

  virtual ~LocalLayoutFactory() = default;
  // A new local layout, held by shared pointer and not yet started.
  virtual std::shared_ptr<LocalLayout> Make() = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_LOCAL_LAYOUT_H_
