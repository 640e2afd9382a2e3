// What the local layout tests share: a temporary folder tree that stands for
// the user's folders and mount roots, and an interface-parts atlas that gives
// every part name its own bitmap, so a test can tell which part was used.
#ifndef VISTRAMA_TESTS_CHANNELS_LOCAL_LAYOUT_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_CHANNELS_LOCAL_LAYOUT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/foundation/file_system.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "core/render/ui_part.h"
#include "support/scoped_atlas_lookup.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace testing_support {

// The atlas is installed and the mount roots are "<tree>/media" and
// "<tree>/mnt" for the object's lifetime. Main thread.
class LocalPlacesTree {
 public:
  LocalPlacesTree() {
    Parts().clear();
    SetVolumeRootsForTesting({Path("media"), Path("mnt")});
  }
  ~LocalPlacesTree() {
    ResetVolumeRootsForTesting();
    Parts().clear();
  }
  LocalPlacesTree(const LocalPlacesTree&) = delete;
  LocalPlacesTree& operator=(const LocalPlacesTree&) = delete;

  bool ok() const { return temp_.ok(); }
  std::string Native(const std::string& relative) const {
    return relative.empty() ? temp_.path() : temp_.path() + "/" + relative;
  }
  string16 Path(const std::string& relative) const { return Utf8ToUtf16(Native(relative)); }

  // Makes the folder and its missing parents.
  void Dir(const std::string& relative) const {
    std::filesystem::create_directories(Native(relative));
  }
  // Makes the file (and its folder); only the name matters to the walk.
  void File(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(Native(relative)).parent_path());
    std::ofstream(Native(relative)) << "x";
  }
  void Link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_directory_symlink(target, Native(relative));
  }

  // The atlas part of that name, as the code under test sees it.
  static UIPart Part(const char* name) { return UIPart(std::string(name)); }

 private:
  static std::map<std::string, BitmapPtr>& Parts() {
    static std::map<std::string, BitmapPtr> parts;
    return parts;
  }
  static bool Lookup(const std::string& name, UIPart* part) {
    BitmapPtr& bitmap = Parts()[name];
    if (!bitmap) bitmap = Bitmap::CreateBlank({4, 4}, 0);
    *part = UIPart::FromBitmap(bitmap);
    return true;
  }

  ScopedTempDir temp_{"vistrama-local-places"};

  ScopedAtlasLookup lookup_{&Lookup};
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_CHANNELS_LOCAL_LAYOUT_TEST_SUPPORT_H_
