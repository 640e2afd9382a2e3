#include "core/service/service_random.h"

#include <unistd.h>

#include <chrono>
#include <exception>
#include <mutex>
#include <random>

namespace tesselo {
namespace {

class SystemSeededRandom final : public ServiceRandom {
 public:
  SystemSeededRandom() : engine_(Seed()) {}

  uint32_t Next() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(engine_());
  }

 private:
  static std::mt19937 Seed() {
    try {
      std::random_device device;
      // A braced list is evaluated left to right.
      std::seed_seq seq{device(), device(), device(), device()};
      return std::mt19937(seq);
    } catch (const std::exception&) {
      // No system source: the time and the process still differ between
      // clients.
      const auto now = std::chrono::system_clock::now().time_since_epoch().count();
      std::seed_seq seq{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32),
                        static_cast<uint32_t>(getpid())};
      return std::mt19937(seq);
    }
  }

  std::mutex mutex_;
  std::mt19937 engine_;  // Guarded by mutex_.
};

}  // namespace

ServiceRandom* ServiceRandom::Fallback() {
  static ServiceRandom* const random = new SystemSeededRandom;
  return random;
}

double DrawPercent() { return static_cast<double>(ServiceRandom::Get()->Next() % 100000u) * 0.001; }

}  // namespace tesselo
