// The platform's part of engine start-up and shut-down, and the hover launch
// button: platform services installed before start-up.
#ifndef VISTRAMA_CORE_RENDER_ENGINE_PLATFORM_H_
#define VISTRAMA_CORE_RENDER_ENGINE_PLATFORM_H_

#include <utility>

#include "core/foundation/installed_service.h"
#include "core/foundation/task.h"

namespace tesselo {

class ClientInfo_SystemArchInfo;

// Main thread only.
class EnginePlatform : public InstalledService<EnginePlatform> {
 public:
  // Used while none is installed: every step does nothing. Never freed.
  static EnginePlatform* Fallback();

  virtual ~EnginePlatform() = default;

  // Once at start-up: the XML parser, then the renderer's facts and limits
  // (SystemInfo's renderer record and shader profiles, SetMaxTextureSize).
  virtual void PlatformInitialize() {}
  // Once at shut-down: releases what PlatformInitialize hooked up.
  virtual void PlatformShutdown() {}
  // Once at start-up when the installed version changed.
  virtual void PlatformStartupHook() {}
  // Processor and memory facts of the machine; fields it cannot learn stay
  // unset.
  virtual void FillSystemArchInfo(ClientInfo_SystemArchInfo* info) {}
  // The system is about to sleep: every window in full screen goes back to
  // the embedded mode. Nothing drives it on Linux; hosts and tests call it.
  virtual void NotifySystemWillSleep();
};

// The process-wide button that the host shows over a page's media; a click
// runs its handler. Main thread only.
class LaunchButton : public InstalledService<LaunchButton> {
 public:
  // Used while none is installed: a button that is never shown and keeps
  // its handler. Never freed.
  static LaunchButton* Fallback();

  virtual ~LaunchButton() = default;

  // The action of a click; an empty one does nothing.
  virtual void SetClickHandler(Task handler) { handler_ = std::move(handler); }
  virtual const Task& GetClickHandler() const { return handler_; }

 private:
  Task handler_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_ENGINE_PLATFORM_H_
