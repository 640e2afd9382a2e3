/*
 * Wraps the library's named semaphore so that its exceptions come back as null or false. Both
 * factories open the library object before they build the wrapper, so a wrapper that is handed out
 * holds an open semaphore and TryWait and Post need no null test. Destroying a wrapper closes this
 * side only; the name stays in the system until Remove.
 */
#include "host/flashbridge/ipc/named_semaphore.h"

#include <cerrno>
#include <exception>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/named_semaphore.hpp>

#include "host/flashbridge/ipc/interprocess_support.h"

namespace tesselo {

namespace bi = boost::interprocess;

NamedSemaphore::NamedSemaphore(const IpcName& name, std::unique_ptr<bi::named_semaphore> object)
    : name_(name), object_(std::move(object)) {}

NamedSemaphore::~NamedSemaphore() = default;

std::unique_ptr<NamedSemaphore> NamedSemaphore::CreateFresh(const IpcName& name, unsigned count) {
  // Create-only fails on a name that exists, so a leftover must go first. If it could not be
  // removed, the creation below throws and the caller gets null.
  Remove(name);
  try {
    auto object = std::make_unique<bi::named_semaphore>(bi::create_only, name.c_str(), count,
                                                        ipc_internal::OwnerOnly());
    return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(name, std::move(object)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::unique_ptr<NamedSemaphore> NamedSemaphore::OpenExisting(const IpcName& name) {
  try {
    auto object = std::make_unique<bi::named_semaphore>(bi::open_only, name.c_str());
    return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(name, std::move(object)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

void NamedSemaphore::Remove(const IpcName& name) {
  try {
    bi::named_semaphore::remove(name.c_str());
  } catch (const std::exception&) {
  }
}

bool NamedSemaphore::TryWait() {
  for (;;) {
    try {
      return object_->try_wait();
    } catch (const bi::interprocess_exception& error) {
      // A signal that interrupts the call says nothing about the count, so the loop asks again.
      if (error.get_native_error() != EINTR) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
}

bool NamedSemaphore::Post() {
  try {
    object_->post();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tesselo
