// SSSE3 kernels of the UTF conversions (see utf_kernels.h for the contract):
// the AVX2 kernels' method (see utf_avx2.cc) at 16 bytes or 8 units a block,
// for processors without AVX2. The byte shuffle is what SSE2 lacks: with it a
// block's units or bytes are packed by one table-driven shuffle per 8 units,
// instead of the SSE2 kernels' stores. Four-byte forms are left to the scalar
// code (rare, and costly without wider lanes); surrogate pairs are encoded
// here. Only SSSE3 is assumed: no blend, no POPCNT.
#include "core/foundation/utf_kernels.h"

#if defined(VISTRAMA_UTF_X86_KERNELS)

#include <tmmintrin.h>

#include <cstdint>

#include "core/foundation/utf_sse.h"
#include "core/foundation/utf_tables.h"

#define VISTRAMA_SSSE3_TARGET __attribute__((target("ssse3")))

namespace tesselo {
namespace utf_kernels {

namespace {

// Set bits of each byte value.
struct BitCountTable {
  uint8_t count[256];
  constexpr BitCountTable() : count() {
    for (int value = 1; value < 256; ++value) count[value] = count[value / 2] + (value & 1);
  }
};
constexpr BitCountTable kBitCount;

// Set bits of a 16-bit mask.
inline size_t Count16(uint32_t mask) {
  return size_t{kBitCount.count[mask & 0xFF]} + kBitCount.count[(mask >> 8) & 0xFF];
}

// All ones in the bytes whose sign bit is set.
VISTRAMA_SSSE3_TARGET inline __m128i SignMask(__m128i bytes) {
  return _mm_cmpgt_epi8(_mm_setzero_si128(), bytes);
}

VISTRAMA_SSSE3_TARGET inline __m128i Row(const ShuffleTable& table, unsigned index) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table.control[index]));
}

VISTRAMA_SSSE3_TARGET inline __m128i Load16(const uint8_t* table) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table));
}

// Bits of the range errors of the leads of `b` (see kLeadHigh).
VISTRAMA_SSSE3_TARGET inline uint32_t RangeErrors(__m128i b, __m128i n1) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i errors = _mm_and_si128(
      _mm_and_si128(
          _mm_shuffle_epi8(Load16(kLeadHigh), _mm_and_si128(_mm_srli_epi16(b, 4), nibble)),
          _mm_shuffle_epi8(Load16(kLeadLow), _mm_and_si128(b, nibble))),
      _mm_shuffle_epi8(Load16(kNextHigh), _mm_and_si128(_mm_srli_epi16(n1, 4), nibble)));
  return ~Mask(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) & 0xFFFF;
}

// Low and high bytes of the units of 16 positions, each decoded as if a
// sequence of the length its byte announces (up to three) started there
// (see DecodeThree in utf_avx2.cc for the bit layout).
struct UnitBytes {
  __m128i low;
  __m128i high;
};

VISTRAMA_SSSE3_TARGET inline UnitBytes DecodeTwo(__m128i b, __m128i n1) {
  const __m128i lead = SignMask(b);
  const __m128i two_low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(b, 6), _mm_set1_epi8(-64)),
                                       _mm_and_si128(n1, _mm_set1_epi8(0x3F)));
  const __m128i two_high = _mm_and_si128(_mm_srli_epi16(b, 2), _mm_set1_epi8(0x07));
  return {Select(lead, two_low, b), _mm_and_si128(lead, two_high)};
}

VISTRAMA_SSSE3_TARGET inline UnitBytes DecodeThree(__m128i b, __m128i n1, __m128i n2) {
  const __m128i x3f = _mm_set1_epi8(0x3F);
  const __m128i xc0 = _mm_set1_epi8(-64);
  const __m128i lead = SignMask(b);
  const __m128i three = SignMask(_mm_slli_epi16(b, 2));  // E0..EF: bit 5 of the lead.
  const __m128i two_low =
      _mm_or_si128(_mm_and_si128(_mm_slli_epi16(b, 6), xc0), _mm_and_si128(n1, x3f));
  const __m128i two_high = _mm_and_si128(_mm_srli_epi16(b, 2), _mm_set1_epi8(0x07));
  const __m128i three_low =
      _mm_or_si128(_mm_and_si128(_mm_slli_epi16(n1, 6), xc0), _mm_and_si128(n2, x3f));
  const __m128i three_high =
      _mm_or_si128(_mm_and_si128(_mm_slli_epi16(b, 4), _mm_set1_epi8(-16)),
                   _mm_and_si128(_mm_srli_epi16(n1, 2), _mm_set1_epi8(0x0F)));
  return {Select(lead, Select(three, three_low, two_low), b),
          _mm_and_si128(lead, Select(three, three_high, two_high))};
}

// Writes the units of the positions set in `keep` (16 bits), given by their
// low and high bytes, packed at `out`, 16 units wide. Returns how many.
VISTRAMA_SSSE3_TARGET inline size_t StoreKeptBytes(__m128i low, __m128i high, uint32_t keep,
                                                   char16* out) {
  const unsigned first = keep & 0xFF;
  const unsigned second = (keep >> 8) & 0xFF;
  const __m128i units0 = _mm_shuffle_epi8(_mm_unpacklo_epi8(low, high), Row(kPackUnits, first));
  const __m128i units1 = _mm_shuffle_epi8(_mm_unpackhi_epi8(low, high), Row(kPackUnits, second));
  const size_t first_count = kBitCount.count[first];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + first_count), units1);
  return first_count + kBitCount.count[second];
}

}  // namespace

bool HasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

// Blocks of 16 bytes, the step always a whole block; a sequence cut at the
// block end is decoded with the bytes after it and checked by the next block
// (`carry`), as DecodeBlocks in utf_avx2.cc does.
VISTRAMA_SSSE3_TARGET void DecodeUtf8Ssse3(const unsigned char* s, size_t n, size_t* i_io,
                                           char16* out, size_t* o_io) {
  size_t i = *i_io;
  size_t o = *o_io;
  uint32_t carry = 0;
  size_t cut_lead = 0;  // Bytes from the cut sequence's lead to the block end.
  const __m128i zero = _mm_setzero_si128();
  // A block reads two bytes past its end (the bytes after its last leads).
  while (n - i >= 16 + 2) {
    const auto* p = s + i;
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t high = Mask(b);
    if ((high | carry) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(b, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(b, zero));
      i += 16;
      o += 16;
      continue;
    }
    const __m128i n1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    // Continuation bytes are 80..BF, below C0 as signed bytes.
    const uint32_t cont = Mask(_mm_cmpgt_epi8(_mm_set1_epi8(-64), b));
    const uint32_t lead = high & ~cont;
    const uint32_t lead3_up = Mask(_mm_cmpgt_epi8(b, _mm_set1_epi8(-33))) & high;  // E0..FF
    const uint32_t keep = ~cont & 0xFFFF;
    UnitBytes units;
    if (lead3_up == 0) {
      // Leads C2..DF only: C0 and C1 (below C2 and not continuation
      // bytes) are overlong.
      const uint32_t overlong = Mask(_mm_cmpgt_epi8(_mm_set1_epi8(-62), b)) & lead;
      if (overlong != 0 || cont != (((lead << 1) & 0xFFFF) | carry)) break;
      units = DecodeTwo(b, n1);
    } else {
      // F0..FF: four-byte forms, or bad leads, for the scalar code.
      if ((Mask(_mm_cmpgt_epi8(b, _mm_set1_epi8(-17))) & high) != 0) break;
      const uint32_t expected = (((lead << 1) | (lead3_up << 2)) & 0xFFFF) | carry;
      if (RangeErrors(b, n1) != 0 || cont != expected) break;
      units = DecodeThree(b, n1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)));
    }
    o += StoreKeptBytes(units.low, units.high, keep, out + o);
    carry = (lead >> 15) | (lead3_up >> 14);
    if (carry != 0) cut_lead = 16 - (31 - static_cast<size_t>(__builtin_clz(lead)));
    i += 16;
  }
  if (carry != 0) {
    // The cut sequence went unchecked: the scalar code takes it again.
    i -= cut_lead;
    o -= 1;
  }
  *i_io = i;
  *o_io = o;
}

VISTRAMA_SSSE3_TARGET void EncodeUtf16Ssse3(const char16* s, size_t n, size_t* i_io, char* out,
                                            size_t* o_io, size_t capacity) {
  size_t i = *i_io;
  size_t o = *o_io;
  const __m128i zero = _mm_setzero_si128();
  const __m128i x3f = _mm_set1_epi16(0x3F);
  const __m128i x80 = _mm_set1_epi16(0x80);
  const __m128i non_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i top5 = _mm_set1_epi16(static_cast<short>(0xF800));
  // A block writes at most 28 bytes: 16 at the start and 12 more from the
  // second group of four units.
  static_assert(kEncodeRoom >= 28);
  while (n - i >= 8 && capacity - o >= kEncodeRoom) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i ascii_lanes = _mm_cmpeq_epi16(_mm_and_si128(v, non_ascii), zero);
    const uint32_t ascii = Mask(ascii_lanes);
    if (ascii == 0xFFFF) {
      const size_t taken = PackAscii(s + i, n - i, v, out + o);
      i += taken;
      o += taken;
      continue;
    }
    const __m128i two_lanes = _mm_cmpeq_epi16(_mm_and_si128(v, top5), zero);  // Below 800.
    const uint32_t two = Mask(two_lanes);
    if (two == 0xFFFF) {
      // Each unit as its lead and last byte, the last dropped for ASCII.
      const __m128i first =
          Select(ascii_lanes, v, _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0)));
      const __m128i pairs =
          _mm_or_si128(first, _mm_slli_epi16(_mm_or_si128(_mm_and_si128(v, x3f), x80), 8));
      const unsigned ascii8 = Mask(_mm_packs_epi16(ascii_lanes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o),
                       _mm_shuffle_epi8(pairs, Row(kPackPairs, ascii8)));
      i += 8;
      o += 16 - kBitCount.count[ascii8];
      continue;
    }
    const __m128i surrogate_lanes =
        _mm_cmpeq_epi16(_mm_and_si128(v, top5), _mm_set1_epi16(static_cast<short>(0xD800)));
    EncodedUnits e;
    if (!EncodeEight(v, ascii_lanes, two_lanes, surrogate_lanes, &e)) break;
    const __m128i lead_middle = _mm_or_si128(e.lead, _mm_slli_epi16(e.middle, 8));
    const __m128i slots0 = _mm_shuffle_epi8(_mm_unpacklo_epi16(lead_middle, e.last),
                                            Row(kPackSlots, e.code & 0xFF));  // Units 0-3.
    const __m128i slots1 = _mm_shuffle_epi8(_mm_unpackhi_epi16(lead_middle, e.last),
                                            Row(kPackSlots, e.code >> 8));  // Units 4-7.
    // Each group of four units takes four bytes and one per bit of its code.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), slots0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 4 + kBitCount.count[e.code & 0xFF]),
                     slots1);
    i += e.units;
    o += e.units + Count16(e.code);
  }
  *i_io = i;
  *o_io = o;
}

}  // namespace utf_kernels
}  // namespace tesselo

#endif  // VISTRAMA_UTF_X86_KERNELS
