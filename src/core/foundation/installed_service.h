// The one way an implementation is plugged into a library from above: the
// library owns an abstract interface, and the platform layer, the host or a
// test installs the implementation at start-up.
//
//   class Screens : public InstalledService<Screens> {   // in core/render
//    public:
//     virtual std::shared_ptr<Screen> GetMain() = 0;
//     static Screens* Fallback();   // optional: used while none is installed
//   };
//   Screens::Install(&screens_x11);                      // in the program
//   Screens::Get()->GetMain();                           // in the engine
//
// Interfaces that make objects (HTTP requests, say) are installed the same
// way, as a factory interface with a virtual Create.
#ifndef VISTRAMA_CORE_FOUNDATION_INSTALLED_SERVICE_H_
#define VISTRAMA_CORE_FOUNDATION_INSTALLED_SERVICE_H_

#include <atomic>

namespace tesselo {

template <class Interface>
class InstalledService {
 public:
  // The installed implementation; while none is installed, Interface::Fallback()
  // when the interface declares one, else null. Any thread.
  static Interface* Get() {
    Interface* installed = Slot().load(std::memory_order_acquire);
    if (installed != nullptr) return installed;
    if constexpr (requires { Interface::Fallback(); }) {
      return Interface::Fallback();
    } else {
      return nullptr;
    }
  }

  // Makes `implementation` the process's one; null goes back to the fallback.
  // The caller keeps ownership and keeps it alive while it is installed. Any
  // thread, but install before other threads call Get.
  static void Install(Interface* implementation) {
    Slot().store(implementation, std::memory_order_release);
  }

  // Installs `implementation` for a scope (a test, a program's main) and puts
  // the previous one back on exit.
  class ScopedInstall {
   public:
    explicit ScopedInstall(Interface* implementation)
        : previous_(Slot().exchange(implementation, std::memory_order_acq_rel)) {}
    ~ScopedInstall() { Slot().store(previous_, std::memory_order_release); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

   private:
    Interface* const previous_;
  };

 protected:
  InstalledService() = default;
  ~InstalledService() = default;

 private:
  static std::atomic<Interface*>& Slot() {
    static std::atomic<Interface*> slot{nullptr};
    return slot;
  }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_INSTALLED_SERVICE_H_
