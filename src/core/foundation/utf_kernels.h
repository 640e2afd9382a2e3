// The vector kernels of the UTF conversions, one file per instruction set,
// behind the dispatch in utf.cc. Not for engine code: call utf.h.
//
// A kernel converts whole blocks from s[*i] on, writing at out[*o], and
// returns at the first block it cannot take whole (anything malformed, or a
// form that kernel leaves to the scalar code) or when too little input is left
// for a block. On return *i is on a sequence boundary and everything before it
// is checked and converted; the scalar code then reports the error, if there
// is one, or takes a stretch before the kernel is tried again.
//
// Decode kernels: `out` has room for one unit per byte of `s`, and a kernel
// writes only below that bound (units never outrun bytes). Encode kernels
// write only below `capacity` and stop when fewer than kEncodeRoom bytes of
// room are left; the bytes past the returned *o are scratch.
#ifndef VISTRAMA_CORE_FOUNDATION_UTF_KERNELS_H_
#define VISTRAMA_CORE_FOUNDATION_UTF_KERNELS_H_

#include <cstddef>

#include "core/foundation/string16.h"

namespace tesselo {
namespace utf_kernels {

constexpr size_t kEncodeRoom = 64;

using DecodeKernel = void (*)(const unsigned char* s, size_t n, size_t* i, char16* out, size_t* o);
using EncodeKernel = void (*)(const char16* s, size_t n, size_t* i, char* out, size_t* o,
                              size_t capacity);

#if defined(__x86_64__)
#define VISTRAMA_UTF_X86_KERNELS 1

// SSE2, part of every x86-64 processor.
void DecodeUtf8Sse2(const unsigned char* s, size_t n, size_t* i, char16* out, size_t* o);
void EncodeUtf16Sse2(const char16* s, size_t n, size_t* i, char* out, size_t* o, size_t capacity);

// SSSE3: SSE2 with the byte shuffle.
bool HasSsse3();
void DecodeUtf8Ssse3(const unsigned char* s, size_t n, size_t* i, char16* out, size_t* o);
void EncodeUtf16Ssse3(const char16* s, size_t n, size_t* i, char* out, size_t* o, size_t capacity);

// AVX2 with BMI1, BMI2 and POPCNT.
bool HasAvx2();
void DecodeUtf8Avx2(const unsigned char* s, size_t n, size_t* i, char16* out, size_t* o);
void EncodeUtf16Avx2(const char16* s, size_t n, size_t* i, char* out, size_t* o, size_t capacity);

// AVX-512 with BW, VL, VBMI and VBMI2. Such processors encode with the AVX2
// kernel, which measures faster than a 64-byte one did.
bool HasAvx512();
void DecodeUtf8Avx512(const unsigned char* s, size_t n, size_t* i, char16* out, size_t* o);
#endif

}  // namespace utf_kernels
}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_UTF_KERNELS_H_
