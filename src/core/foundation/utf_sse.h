// Pieces of the 128-bit kernels of the UTF conversions (SSE2 and SSSE3, see
// utf_kernels.h) that need SSE2 alone. Not for engine code.
#ifndef VISTRAMA_CORE_FOUNDATION_UTF_SSE_H_
#define VISTRAMA_CORE_FOUNDATION_UTF_SSE_H_

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace tesselo {
namespace utf_kernels {

inline uint32_t Mask(__m128i bytes) { return static_cast<uint32_t>(_mm_movemask_epi8(bytes)); }

// `a` where `mask` is set, else `b`.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Writes the 8 ASCII units of `v`, read from `s`, as bytes at `out`, and the
// 8 after them too when they are ASCII and there (`left` units from `s`).
// Returns how many units.
inline size_t PackAscii(const char16_t* s, size_t left, __m128i v, char* out) {
  if (left >= 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
    if (Mask(_mm_cmpeq_epi16(_mm_and_si128(w, _mm_set1_epi16(static_cast<short>(0xFF80))),
                             _mm_setzero_si128())) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, w));
      return 16;
    }
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
  return 8;
}

// The UTF-8 bytes of 8 units, one per 16-bit lane.
struct EncodedUnits {
  __m128i lead;    // The unit itself for ASCII.
  __m128i middle;  // Of three-byte forms.
  __m128i last;
  // Two bits per unit, as movemask gives them: 00 ASCII, 01 lead and last
  // byte (two-byte forms, and each unit of a surrogate pair), 11 all three.
  uint32_t code;
  size_t units;  // 8, or 7 when a surrogate pair runs past the block.
};

// The bytes of the units of `v`; `ascii_lanes` and `two_lanes` mark the
// units below 80 and 800, `surrogate_lanes` those of D800..DFFF. False when
// a surrogate is unpaired within the block. A pair gives F0 | plane >> 2 and
// 10 plane:2 high:4 for the high unit, 10 high:2 low:4 and 10 low:6 for the
// low one, where the high unit minus D7C0 is plane:5 high:6.
inline bool EncodeEight(__m128i v, __m128i ascii_lanes, __m128i two_lanes, __m128i surrogate_lanes,
                        EncodedUnits* e) {
  const __m128i x3f = _mm_set1_epi16(0x3F);
  const __m128i x80 = _mm_set1_epi16(0x80);
  const uint32_t surrogate = Mask(surrogate_lanes);
  const __m128i v6 = _mm_srli_epi16(v, 6);
  // Lead bytes: the unit, 110xxxxx or 1110xxxx.
  e->lead = Select(two_lanes, _mm_or_si128(v6, _mm_set1_epi16(0xC0)),
                   _mm_or_si128(_mm_srli_epi16(v, 12), _mm_set1_epi16(0xE0)));
  e->lead = Select(ascii_lanes, v, e->lead);
  e->middle = _mm_or_si128(_mm_and_si128(v6, x3f), x80);
  e->last = _mm_or_si128(_mm_and_si128(v, x3f), x80);
  e->code = (~Mask(ascii_lanes) & 0x5555u) | (~Mask(two_lanes) & 0xAAAAu);
  e->units = 8;
  if (surrogate == 0) return true;
  const __m128i high_lanes =
      _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFC00))),
                      _mm_set1_epi16(static_cast<short>(0xD800)));
  const uint32_t high = Mask(high_lanes);
  // A pair that runs past the block is left to the next one.
  e->units = (high >> 15) != 0 ? 7 : 8;
  const uint32_t inside = e->units == 8 ? 0xFFFFu : 0x3FFFu;
  if (((high & inside) << 2) != (surrogate & ~high & inside)) return false;
  const __m128i t = _mm_sub_epi16(v, _mm_set1_epi16(static_cast<short>(0xD7C0)));
  const __m128i low_lanes = _mm_andnot_si128(high_lanes, surrogate_lanes);
  e->lead = Select(high_lanes, _mm_or_si128(_mm_srli_epi16(t, 8), _mm_set1_epi16(0xF0)), e->lead);
  e->last =
      Select(high_lanes, _mm_or_si128(_mm_and_si128(_mm_srli_epi16(t, 2), x3f), x80), e->last);
  const __m128i previous = _mm_slli_si128(v, 2);
  e->lead = Select(
      low_lanes,
      _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(previous, _mm_set1_epi16(3)), 4),
                                _mm_and_si128(v6, _mm_set1_epi16(0x0F))),
                   x80),
      e->lead);
  e->code = (e->code & ~(surrogate & 0xAAAAu)) & inside;
  return true;
}

}  // namespace utf_kernels
}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_UTF_SSE_H_
