// The UTF conversions without the processor-specific vector kernels, so that
// tests can hold both paths to the same results. Not for engine code.
#ifndef VISTRAMA_CORE_FOUNDATION_UTF_INTERNAL_H_
#define VISTRAMA_CORE_FOUNDATION_UTF_INTERNAL_H_

#include <string>

#include "core/foundation/string16.h"

namespace tesselo {
namespace utf_internal {

// True when ConvertUtf8ToUtf16 and ConvertUtf16ToUtf8 use vector kernels on
// this processor (AVX-512 with VBMI and VBMI2).
bool HasVectorKernels();

// The same contracts as ConvertUtf8ToUtf16 and ConvertUtf16ToUtf8.
bool ConvertUtf8ToUtf16Portable(const char* utf8, size_t length, string16* out);
bool ConvertUtf16ToUtf8Portable(const char16* utf16, size_t length, std::string* out);

}  // namespace utf_internal
}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_UTF_INTERNAL_H_
