// Placeholder of the interactive-mode switch of media cells: the flag and the
// idle time, with nothing that reads them yet.
#ifndef VISTRAMA_CORE_UI_INTERACTIVE_MODE_MGR_H_
#define VISTRAMA_CORE_UI_INTERACTIVE_MODE_MGR_H_

namespace tesselo {

// Owned by the wall controller. Main thread only.
class InteractiveModeMgr {
 public:
  void SetInteractive(bool interactive) { interactive_ = interactive; }
  bool IsInteractive() const { return interactive_; }
  // Seconds without input while interactive.
  void ClearIdleTime() { idleTime_ = 0.0; }
  double GetIdleTime() const { return idleTime_; }

 private:
  bool interactive_ = false;
  double idleTime_ = 0.0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_INTERACTIVE_MODE_MGR_H_
