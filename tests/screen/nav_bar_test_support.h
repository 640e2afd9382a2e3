// What the toolbar tests share: the bars' atlas parts (mostly at the sizes
// the shipped atlas draws them), the engine's string table, and the wall fixture
// with both installed before the controller builds its bars.
#ifndef VISTRAMA_TESTS_SCREEN_NAV_BAR_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_SCREEN_NAV_BAR_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/foundation/config_settings.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "core/render/ui_part.h"
#include "core/store/login_manager.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/lower_nav_layer.h"
#include "core/ui/screen/upper_nav_layer.h"
#include "screen/wall_test_support.h"
#include "support/scoped_atlas_lookup.h"

namespace tesselo {
namespace testing_support {

// The toolbar parts, each on a blank bitmap of its own size.
class NavBarAtlas {
 public:
  NavBarAtlas() {
    for (const char* name :
         {"ln.logo", "ln.login", "ln.logout", "ln.prefs", "ln.help", "ln.slideshow", "ln.mode.wall",
          "ln.wall.fs", "ln.wall.tab", "ln.detail.fs", "ln.detail.tab"}) {
      Add(name, {32, 28});
      Add(std::string(name) + ".dn", {32, 28});
    }
    // Strips longer than the shipped arrows, so that a press can lie beyond
    // the nub's reach.
    Add("ln.scroll.left", {96, 24});
    Add("ln.scroll.left.dn", {96, 24});
    Add("ln.scroll.nub", {24, 12});
    Add("ln.bg", {48, 36});
    Add("ln.detail.bg", {48, 36});
    Add("un.back", {32, 24});
    Add("un.back.dn", {32, 24});
  }
  ~NavBarAtlas() { Parts().clear(); }

 private:
  static void Add(const std::string& name, const TSSize& size) {
    UIPart part;
    part.bitmap = Bitmap::CreateBlank(size, 0);
    part.tex.Set(0, 0, size.w, size.h);
    part.size = size;
    Parts()[name] = part;
  }
  static std::map<std::string, UIPart>& Parts() {
    static std::map<std::string, UIPart>* const parts = new std::map<std::string, UIPart>;
    return *parts;
  }
  static bool Find(const std::string& name, UIPart* part) {
    auto it = Parts().find(name);
    *part = it != Parts().end() ? it->second : UIPart();
    return true;
  }

  ScopedAtlasLookup lookup_{&Find};
};

// The engine's strings.xml as the process's string table.
inline bool LoadEngineStrings() {
  static const bool loaded = [] {
    ConfigSettings::Instance()->Set(u"Localization", u"File",
                                    Utf8ToUtf16(VISTRAMA_SOURCE_RESOURCE_DIR "/strings.xml"));
    return LocalizedStrings::Instance()->Load();
  }();
  return loaded;
}

// The wall fixture whose bars were built with the atlas and the strings.
class NavBarTest : public WallTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadEngineStrings());
    LoginManager::Instance()->ResetForTesting();
    WallTest::SetUp();
    hud_ = &main_->hud();
    lower_ = hud_->GetLowerNav();
    upper_ = hud_->GetUpperNav();
  }
  void TearDown() override {
    WallTest::TearDown();
    LoginManager::Instance()->ResetForTesting();
  }

  // How often the log holds `op` with `value`.
  int CountLogged(const std::string& op, int value) const {
    int n = 0;
    for (const auto& e : log_->entries()) n += e.op == op && e.value == value;
    return n;
  }
  // Runs frames until nothing asks for another (or 400 frames).
  void Settle() {
    for (int i = 0; i < 400; ++i) {
      Step(0.05);
      if (!window_->NeedsRedraw()) return;
      window_->Render();
    }
  }

  NavBarAtlas atlas_;
  HudLayer* hud_ = nullptr;
  LowerNavLayer* lower_ = nullptr;
  UpperNavLayer* upper_ = nullptr;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SCREEN_NAV_BAR_TEST_SUPPORT_H_
