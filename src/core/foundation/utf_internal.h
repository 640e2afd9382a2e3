// The paths of the UTF conversions, for tests and benchmarks that hold every
// path to the same results or measure one. Not for engine code.
#ifndef VISTRAMA_CORE_FOUNDATION_UTF_INTERNAL_H_
#define VISTRAMA_CORE_FOUNDATION_UTF_INTERNAL_H_

#include <string>

#include "core/foundation/string16.h"

namespace tesselo {
namespace utf_internal {

// kScalar converts unit by unit and is the reference the others are held to;
// the others add the vector kernels of one instruction set.
enum class Path { kScalar, kSse2, kSsse3, kAvx2, kAvx512 };

const char* PathName(Path path);

// True when this build and processor can run `path`.
bool IsPathSupported(Path path);

// The path ConvertUtf8ToUtf16 and ConvertUtf16ToUtf8 take: the best this
// processor supports, chosen once.
Path ChosenPath();

// ConvertUtf8ToUtf16 and ConvertUtf16ToUtf8 on a given path; a path the
// processor cannot run converts on kScalar.
bool ConvertUtf8ToUtf16On(Path path, const char* utf8, size_t length, string16* out);
bool ConvertUtf16ToUtf8On(Path path, const char16* utf16, size_t length, std::string* out);

}  // namespace utf_internal
}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_UTF_INTERNAL_H_
