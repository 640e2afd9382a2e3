// Look-ups over the live wall controllers (EngineGlobals::controllers) that
// the platform's remote and application-hide handlers use.
#ifndef VISTRAMA_CORE_UI_SCREEN_CONTROLLER_LOOKUP_H_
#define VISTRAMA_CORE_UI_SCREEN_CONTROLLER_LOOKUP_H_

namespace tesselo {

class UIController;

// The first controller, in set order, that is in full screen and whose
// window's render timer runs: the one remote buttons go to. Null when none
// is. Main thread only.
UIController* FindKeyController();

// Takes every controller that is in full screen out of it, in set order.
// Main thread only.
void LeaveStandaloneFullScreen();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_CONTROLLER_LOOKUP_H_
