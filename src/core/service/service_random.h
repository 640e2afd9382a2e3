// The one source of the service client's random draws (experiment values, the
// client's log sampling). Start-up makes the configuration before it seeds the
// C library's generator, so the service client never draws from rand(): every
// process would draw the same first number. Tests install a scripted source.
#ifndef VISTRAMA_CORE_SERVICE_SERVICE_RANDOM_H_
#define VISTRAMA_CORE_SERVICE_SERVICE_RANDOM_H_

#include <cstdint>

#include "core/foundation/installed_service.h"

namespace tesselo {

// Installed by tests (InstalledService). Any thread.
class ServiceRandom : public InstalledService<ServiceRandom> {
 public:
  // A generator seeded once from the system's random source: made on first
  // use, never freed; its draws are serialized.
  static ServiceRandom* Fallback();

  virtual ~ServiceRandom() = default;

  // The next number, uniform over all 32-bit values.
  virtual uint32_t Next() = 0;
};

// One draw as the service client weighs percentages: (Next() mod 100000) ×
// 0.001, from 0 to 99.999.
double DrawPercent();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_SERVICE_RANDOM_H_
