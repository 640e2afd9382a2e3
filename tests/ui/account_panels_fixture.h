// What the tests of the panel container and its account panels share: the
// engine's string table, made-up atlas parts of the panels' art, a
// recording window whose owner holds a focus manager (so focus moves), a
// stepped main loop and a container initialized in the window.
#ifndef VISTRAMA_TESTS_UI_ACCOUNT_PANELS_FIXTURE_H_
#define VISTRAMA_TESTS_UI_ACCOUNT_PANELS_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/foundation/config_settings.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/utf.h"
#include "core/render/window_event.h"
#include "core/store/login_manager.h"
#include "core/ui/panel_container.h"
#include "core/ui/text_layer.h"
#include "platform/linux/main_loop_linux.h"
#include "render/fake_window.h"
#include "render/pixel_scene.h"
#include "render/test_fonts.h"
#include "support/fake_window_owner.h"
#include "support/test_preferences.h"
#include "ui/fake_toolkit_owner.h"
#include "ui/toolkit_fixture.h"

namespace tesselo::testing_support {

// The engine's strings.xml as the process's string table.
inline bool LoadEngineStrings() {
  static const bool loaded = [] {
    ConfigSettings::Instance()->Set(u"Localization", u"File", Utf8ToUtf16(VISTRAMA_SOURCE_STRINGS));
    return LocalizedStrings::Instance()->Load();
  }();
  return loaded;
}

// Parts of the panels' art, each of a size of its own.
inline void AddPanelParts(FakeAtlas& atlas) {
  atlas.Add("icon.close", {20, 20});
  atlas.Add("icon.close.dn", {20, 20});
  atlas.Add("button.up", {20, 24});
  atlas.Add("button.down", {20, 24});
  atlas.Add("login.logo", {48, 48});
  atlas.Add("login.vistramalogo", {124, 24});
  atlas.Add("login.textfield.bg", {24, 28});
  atlas.Add("checkbox", {16, 16});
  atlas.Add("checkbox.checked", {16, 16});
  for (const char* name : {"icon.servererr", "icon.loggedin", "icon.sentmail"}) {
    atlas.Add(name, {24, 20});
  }
  atlas.Add("status.panel.bg", {40, 40});
}

// The main loop of a test, before the container that posts to it: a base
// listed ahead of AccountPanelsDriver.
class SteppedLoop {
 protected:
  double clock_ = 0.0;
  MainLoopLinux loop_{[this] { return clock_; }};
};

// A window of 1000 by 700 pixels with the container in it. Main thread.
class AccountPanelsDriver {
 protected:
  static constexpr float kWidth = 1000.0f;
  static constexpr float kHeight = 700.0f;

  AccountPanelsDriver() {
    EXPECT_TRUE(LoadEngineStrings());
    test_fonts::InstallWidgetFonts();
    AddPanelParts(atlas_);
    window_.SetViewportSize({kWidth, kHeight});
    windowOwner_.manager.SetWindow(&window_);
    MakePixelRoot(&root_, window_);
    window_.SetRootLayer(&root_);
    container_ = std::make_unique<PanelContainer>(&owner_, &windowOwner_.manager);
    container_->SetFrame(TSRect{{0, 0}, {kWidth, kHeight}});
    root_.AddChild(container_.get());
    container_->Initialize();
    SetTime(1000.0);
  }
  ~AccountPanelsDriver() {
    container_.reset();
    window_.SetRootLayer(nullptr);
    windowOwner_.manager.SetWindow(nullptr);
  }

  // One frame at `seconds`: fades, updates and layout.
  void SetTime(double seconds) {
    window_.now = seconds;
    window_.Tick();
  }
  void Advance(double seconds) { SetTime(window_.now + seconds); }
  // Past any fade.
  void EndFades() { Advance(1.0); }

  // A key pressed (and released) where the window sends keys: the focused
  // layer, then its parents.
  void Key(char16 character) {
    window_.DispatchKey(character, true, false, 0);
    window_.DispatchKey(character, false, false, 0);
  }
  // `text` typed into `layer`, which takes the focus first.
  void Type(TextLayer* layer, const string16& text) {
    layer->SetFocused(true);
    for (char16 c : text) window_.DispatchTextInput(c);
  }
  Layer* Focus() const { return window_.GetState().focus; }

  LoginPanel* login() { return container_->GetLoginPanel(); }
  RegistrationPanel* registration() { return container_->GetRegistrationPanel(); }

  StoredPropertyGroup* const preferences_ = TestPreferenceGroup();
  FakeAtlas atlas_;
  FakeToolkitOwner owner_;
  FakeWindowOwner windowOwner_;
  RecordingWindow window_{&windowOwner_};
  Layer2D root_;
  std::unique_ptr<PanelContainer> container_;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_UI_ACCOUNT_PANELS_FIXTURE_H_
