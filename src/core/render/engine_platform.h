// The platform's part of engine start-up and shut-down, and the hover launch
// button: platform services installed before start-up.
#ifndef VISTRAMA_CORE_RENDER_ENGINE_PLATFORM_H_
#define VISTRAMA_CORE_RENDER_ENGINE_PLATFORM_H_

#include <atomic>
#include <utility>

#include "core/foundation/installed_service.h"
#include "core/foundation/task.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/geometry.h"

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
  // The remote control is heard only while a wall window is in full screen:
  // the windows call this as they enter (true) and leave (false) it.
  virtual void SetRemoteListening(bool listening) {}
  // The platform's notice that the application is being hidden (on Linux: a
  // full-screen wall window iconified by the window manager). While the
  // watch PlatformInitialize sets up is in place the will-hide handler runs;
  // before it and after PlatformShutdown nothing.
  virtual void NotifyApplicationWillHide() {}
  // What hiding the application does (every full-screen wall leaves full
  // screen); the engine's start-up sets it before PlatformInitialize.
  void SetWillHideHandler(Task handler) { willHideHandler_ = std::move(handler); }
  // The system is about to sleep: every window in full screen goes back to
  // the embedded mode. Nothing drives it on Linux; hosts and tests call it.
  virtual void NotifySystemWillSleep();

 protected:
  const Task& will_hide_handler() const { return willHideHandler_; }

 private:
  Task willHideHandler_;
};

// The process-wide button that the host shows over a page's media; a click
// runs its handler, scrolling anywhere hides it. States: hidden (at first)
// and visible (ShowInRect until Hide). Main thread only, but for the flags
// IsVisible and IsHostPresent, which any thread may read.
class LaunchButton : public InstalledService<LaunchButton> {
 public:
  // The size of the button's art, in pixels.
  static constexpr float kWidth = 36.0f;
  static constexpr float kHeight = 28.0f;

  // Used while none is installed: a button that is never shown and keeps
  // its handler. Never freed.
  static LaunchButton* Fallback();

  LaunchButton() = default;
  virtual ~LaunchButton() = default;
  LaunchButton(const LaunchButton&) = delete;
  LaunchButton& operator=(const LaunchButton&) = delete;

  // Shows the button over `rect`, in screen pixels with the origin at the
  // top left of the first screen (y down), the art scaled to fill it, fading
  // in. A rectangle with a NaN value hides the button instead; sides below
  // one pixel, or reaching past the screen, are clamped to it.
  virtual void ShowInRect(const TSRect& rect) {}
  // Nothing while hidden.
  virtual void Hide() {}
  // Whether the pointer lies in the button's frame (also while it is faded
  // out).
  virtual bool ContainsMouse() { return false; }
  virtual TSSize GetSize() const { return TSSize{kWidth, kHeight}; }

  // The action of a click; an empty one does nothing.
  virtual void SetClickHandler(Task handler) { handler_ = std::move(handler); }
  virtual const Task& GetClickHandler() const { return handler_; }

  // Any thread.
  bool IsVisible() const { return visible_.load(std::memory_order_acquire); }
  // Whether the host that shows the button is present: false until the host
  // says so. Scrolling hides the button only while it is.
  void SetHostPresent(bool present) { hostPresent_.store(present, std::memory_order_release); }
  bool IsHostPresent() const { return hostPresent_.load(std::memory_order_acquire); }

  // For work on other threads that hides the button from the main queue.
  // Main thread.
  WeakPtr<LaunchButton> GetWeakPtr() { return weakFactory_.GetWeakPtr(); }

 protected:
  void SetVisible(bool visible) { visible_.store(visible, std::memory_order_release); }

 private:
  Task handler_;
  std::atomic<bool> visible_{false};
  std::atomic<bool> hostPresent_{false};
  WeakPtrFactory<LaunchButton> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_ENGINE_PLATFORM_H_
