// What the toolkit's layers ask of the wall controller that owns their window.
// The controller is built above the toolkit and implements this, as it does
// WindowOwner for the window.
#ifndef VISTRAMA_CORE_UI_TOOLKIT_OWNER_H_
#define VISTRAMA_CORE_UI_TOOLKIT_OWNER_H_

namespace tesselo {

class StatsLog;

// Main thread only. Layers keep a raw pointer; the owner outlives them.
class ToolkitOwner {
 public:
  // The window's usage log; null when there is none.
  virtual StatsLog* GetStatsLog() const = 0;

 protected:
  ~ToolkitOwner() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_TOOLKIT_OWNER_H_
