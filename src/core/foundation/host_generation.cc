#include "core/foundation/host_generation.h"

#include "core/foundation/build_version.h"

namespace tesselo {
namespace {

// Constant-initialized, so a library's static initializer may set it
// whatever the order of initialization.
const char16* g_host_generation = nullptr;

}  // namespace

const char16* GetHostGeneration() {
  return g_host_generation != nullptr ? g_host_generation : kBuildClientBrowser;
}

void SetHostGeneration(const char16* generation) { g_host_generation = generation; }

}  // namespace tesselo
