/*
 * Turns one button press into calls on the wall, the feeds or the detail controls. OnRemoteButton
 * looks up the controller and passes on to ApplyRemoteButton, which drops releases and controllers
 * without a main layer, handles the held menu button itself and then picks a handler by the view
 * that is shown. With neither view shown the press has no effect.
 */
#include "core/ui/screen/remote_control.h"

#include "core/foundation/thread_check.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/controller_lookup.h"
#include "core/ui/screen/detail_controls_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/lower_nav_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {
namespace {

// Relies on ApplyRemoteButton for a main layer and a feed controller that are not null; neither is
// tested again here.
void ApplyToWall(UIController* controller, int button) {
  ContentLayer& content = controller->GetMainLayer()->content();
  WallLayer* wall = content.GetWallLayer();
  FeedController* feeds = controller->GetFeedController();
  switch (button) {
    case kRemotePlus:
      wall->MoveSelection(-1);
      break;
    case kRemoteMinus:
      wall->MoveSelection(1);
      break;
    case kRemoteRight:
      wall->MoveSelection(3);
      break;
    case kRemoteLeft:
      wall->MoveSelection(-3);
      break;
    case kRemoteMenu:
      if (feeds->GetSelectedItem() != nullptr) {
        feeds->ClearSelection();
      } else {
        feeds->GoBack();
      }
      break;
    case kRemotePlay:
      wall->MoveSelection(0);
      // The state is read after the first call, so a transition which that call has begun
      // suppresses the second.
      if (content.GetTransitionState() == ContentLayer::kTransitionIdle) wall->MoveSelection(0);
      break;
    default:
      break;
  }
}

void ApplyToDetail(UIController* controller, int button) {
  FeedController* feeds = controller->GetFeedController();
  switch (button) {
    case kRemotePlus:
    case kRemoteRight:
      feeds->SelectNextItem(false);
      break;
    case kRemoteMinus:
    case kRemoteLeft:
      feeds->SelectPreviousItem(false);
      break;
    case kRemoteMenu:
      controller->ShowWall();
      break;
    case kRemotePlay: {
      HudLayer& hud = controller->GetMainLayer()->hud();
      hud.GetLowerNav()->detail_controls()->play_button()->Click(true);
      hud.ShowToolbars();
      break;
    }
    default:
      break;
  }
}

}  // namespace

void OnRemoteButton(int button, bool pressed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!pressed) return;
  if (UIController* controller = FindKeyController()) ApplyRemoteButton(controller, button, true);
}

void ApplyRemoteButton(UIController* controller, int button, bool pressed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!pressed || controller == nullptr || controller->GetMainLayer() == nullptr) return;
  // Handled before the test for a feed controller and before the choice of view, so the window can
  // be closed even when neither is available.
  if (button == kRemoteMenuHeld) {
    controller->Close();
    return;
  }
  // Both handlers use the feed controller without a test of their own.
  if (controller->GetFeedController() == nullptr) return;
  if (controller->IsWallShown()) {
    ApplyToWall(controller, button);
  } else if (controller->IsDetailShown()) {
    ApplyToDetail(controller, button);
  }
}

}  // namespace tesselo
