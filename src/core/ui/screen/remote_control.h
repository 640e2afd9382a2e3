// The remote control's buttons applied to the key wall window. No device
// drives them on Linux: the platform (or a test) calls OnRemoteButton with
// the button's code.
#ifndef VISTRAMA_CORE_UI_SCREEN_REMOTE_CONTROL_H_
#define VISTRAMA_CORE_UI_SCREEN_REMOTE_CONTROL_H_

namespace tesselo {

class UIController;

// The codes of the remote's buttons.
enum RemoteButton : int {
  kRemotePlus = 2,
  kRemoteMinus = 4,
  kRemoteMenu = 8,
  kRemotePlay = 16,
  kRemoteRight = 32,
  kRemoteLeft = 64,
  kRemoteMenuHeld = 512,
};

// A press goes to FindKeyController (the full-screen window whose frames
// run); releases, presses without a key controller and unknown codes do
// nothing. Main thread only.
void OnRemoteButton(int button, bool pressed);

// The same press applied to `controller` (not null). kRemoteMenuHeld closes
// its window. In the wall: plus, minus, right and left move the selection by
// -1, +1, +3 and -3 cells; menu clears the selection when an item is
// selected, else goes back; play selects the centre cell (once more unless
// the content layer is in a transition). In the detail view: plus and right
// select the next item, minus and left the previous one (never wrapping);
// menu shows the wall; play clicks the play button of the lower bar and
// shows the toolbars. Main thread only.
void ApplyRemoteButton(UIController* controller, int button, bool pressed);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_REMOTE_CONTROL_H_
