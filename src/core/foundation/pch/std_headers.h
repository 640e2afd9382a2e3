// The standard headers most files of the engine libraries include, compiled
// once per build tree and forced into each of their compiles
// (VISTRAMA_SRC_PCH). Files still include what they use: the clang build
// compiles without this header, so a missing include fails there.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
