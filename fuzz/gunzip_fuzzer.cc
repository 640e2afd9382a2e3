// Bytes as gzip data; what decompresses must compress and decompress back to
// itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/foundation/gzip.h"

// Larger outputs are refused, which keeps each run short.
constexpr size_t kMaxOutput = size_t{4} << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesselo;  // NOLINT
  std::string out;
  const bool ok = GunzipString(std::string(data, data + size), &out, kMaxOutput);
  if (!ok) {
    if (!out.empty()) __builtin_trap();
    return 0;
  }
  if (out.size() > kMaxOutput) __builtin_trap();
  std::string again;
  GzipString(out, &again);
  std::string back;
  if (!GunzipString(again, &back, kMaxOutput) || back != out) __builtin_trap();
  return 0;
}
