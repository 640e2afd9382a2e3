// SSE2 kernels of the UTF conversions (see utf_kernels.h for the contract),
// the floor every x86-64 processor has. The blocks are checked and decoded or
// encoded as the AVX2 kernels do (see utf_avx2.cc), 16 bytes or 8 units at a
// time. Without a byte shuffle the results are packed by overlapping stores
// and table-driven scalar stores, which cost more than converting ASCII: a
// block that starts with ASCII converts only that, so that the next block
// starts at the first other form.
#include "core/foundation/utf_kernels.h"

#if defined(VISTRAMA_UTF_X86_KERNELS)

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "core/foundation/utf_sse.h"

namespace tesselo {
namespace utf_kernels {

namespace {

// The units of 8 positions, each decoded as if a sequence of the length its
// byte announces started there (bytes widened to 16-bit lanes; see
// DecodeSixteen in utf_avx2.cc for the arithmetic). DecodeTwo takes ASCII
// and two-byte forms, DecodeThree three-byte forms as well, and DecodeFour
// four-byte forms too, with the low surrogate in the `low` lanes.
inline __m128i DecodeTwo(__m128i b, __m128i n1) {
  const __m128i two =
      _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(b, 6), n1), _mm_set1_epi16(0x3080));
  return Select(_mm_cmpgt_epi16(b, _mm_set1_epi16(0x7F)), two, b);
}

inline __m128i Tail(__m128i n1, __m128i n2) {
  return _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(n1, 6), n2), _mm_set1_epi16(0x2080));
}

inline __m128i DecodeThree(__m128i b, __m128i n1, __m128i n2) {
  const __m128i three = _mm_add_epi16(_mm_slli_epi16(b, 12), Tail(n1, n2));
  return Select(_mm_cmpgt_epi16(b, _mm_set1_epi16(0xDF)), three, DecodeTwo(b, n1));
}

inline __m128i DecodeFour(__m128i b, __m128i n1, __m128i n2, __m128i low) {
  const __m128i high = _mm_add_epi16(
      _mm_add_epi16(_mm_slli_epi16(b, 8), _mm_slli_epi16(n1, 2)),
      _mm_add_epi16(_mm_srli_epi16(n2, 4), _mm_set1_epi16(static_cast<short>(0xE5B8))));
  const __m128i low_unit = _mm_or_si128(_mm_and_si128(Tail(n1, n2), _mm_set1_epi16(0x3FF)),
                                        _mm_set1_epi16(static_cast<short>(0xDC00)));
  const __m128i units =
      Select(_mm_cmpgt_epi16(b, _mm_set1_epi16(0xEF)), high, DecodeThree(b, n1, n2));
  return Select(low, low_unit, units);
}

// The bytes of the block of `width` bytes at `p` that end whole sequences:
// a lead whose sequence runs past the block is left to the next block. Worked
// out in scalar code from the last three bytes, so that the next block's
// loads do not wait for this block's vector work.
inline unsigned SequenceStep(const unsigned char* p, unsigned width) {
  // Bytes to leave by which of the last three bytes start a sequence that
  // runs past the block (the earliest wins), looked up without a branch.
  const unsigned cuts = (p[width - 3] >= 0xF0 ? 4u : 0u) | (p[width - 2] >= 0xE0 ? 2u : 0u) |
                        (p[width - 1] >= 0xC0 ? 1u : 0u);
  return width - ((0x33332210u >> (4 * cuts)) & 0xF);
}

// For each 8-bit mask: the lanes of its set bits in order, one per nibble,
// and how many there are.
struct KeptLanesTable {
  uint32_t lanes[256];
  uint8_t count[256];
  constexpr KeptLanesTable() : lanes(), count() {
    for (int mask = 0; mask < 256; ++mask) {
      int n = 0;
      for (int lane = 0; lane < 8; ++lane) {
        if ((mask >> lane) & 1) lanes[mask] |= static_cast<uint32_t>(lane) << (4 * n++);
      }
      count[mask] = static_cast<uint8_t>(n);
    }
  }
};
constexpr KeptLanesTable kKeptLanes;

// Writes the units of the 8 lanes of `units` whose bits are set in `keep`
// packed at `out`, 8 units wide (and up to 15 units on). Returns how many. A
// lane left out moves the ones after it down: one such lane costs a second
// store over the first, from a copy of the lanes; more go lane by lane
// through a table, with stores that do not wait for each other's offsets.
inline size_t StoreKept(__m128i units, uint32_t keep, char16* out) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
  const uint32_t dropped = ~keep & 0xFF;
  if (dropped == 0) return 8;
  alignas(16) char16 lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), units);
  if ((dropped & (dropped - 1)) == 0) {
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8), _mm_setzero_si128());
    const int gap = __builtin_ctz(dropped);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + gap),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + gap + 1)));
    return 7;
  }
  const uint32_t order = kKeptLanes.lanes[keep];
  for (int k = 0; k < 8; ++k) out[k] = lanes[(order >> (4 * k)) & 7];
  return kKeptLanes.count[keep];
}

}  // namespace

void DecodeUtf8Sse2(const unsigned char* s, size_t n, size_t* i_io, char16* out, size_t* o_io) {
  size_t i = *i_io;
  size_t o = *o_io;
  const __m128i zero = _mm_setzero_si128();
  // A block reads two bytes past its end (the bytes after its last leads)
  // and writes up to 23 units (see StoreKept).
  while (n - i >= 23) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const uint32_t high = Mask(b);
    // ASCII, or ASCII up to the first other byte: the next block starts
    // there, so that sparse other forms cost one block each.
    const unsigned ascii = high == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(high));
    if (ascii != 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(b, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(b, zero));
      i += ascii;
      o += ascii;
      continue;
    }
    const __m128i n1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
    // Continuation bytes are 80..BF, below C0 as signed bytes.
    const uint32_t cont = Mask(_mm_cmpgt_epi8(_mm_set1_epi8(-64), b));
    const uint32_t lead = high & ~cont;
    const uint32_t lead3_up = Mask(_mm_cmpgt_epi8(b, _mm_set1_epi8(-33))) & high;  // E0..FF
    const unsigned step = SequenceStep(s + i, 16);
    const uint32_t inside = (1u << step) - 1;
    const uint32_t keep = ~cont & inside;
    const __m128i b0 = _mm_unpacklo_epi8(b, zero), b1 = _mm_unpackhi_epi8(b, zero);
    const __m128i n10 = _mm_unpacklo_epi8(n1, zero), n11 = _mm_unpackhi_epi8(n1, zero);
    __m128i units0, units1;
    uint32_t low = 0;  // Positions of low surrogates.
    if (lead3_up == 0) {
      // Leads C2..DF only: C0 and C1 (below C2 and not continuation
      // bytes) are overlong.
      const uint32_t overlong = Mask(_mm_cmpgt_epi8(_mm_set1_epi8(-62), b)) & lead;
      if ((overlong & inside) != 0 || ((lead & inside) << 1) != (cont & inside)) break;
      units0 = DecodeTwo(b0, n10);
      units1 = DecodeTwo(b1, n11);
    } else {
      const __m128i lead4_lanes =
          _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(-17)), _mm_cmplt_epi8(b, zero));  // F0..FF
      const uint32_t lead4_up = Mask(lead4_lanes);
      const uint32_t expected =
          ((lead & inside) << 1) | ((lead3_up & inside) << 2) | ((lead4_up & inside) << 3);
      // Leads C0, C1 and F5..FF; the second bytes with narrower ranges.
      const __m128i bad_lead =
          _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(b, _mm_set1_epi8(1)), _mm_set1_epi8(-63)),
                       _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(-12)), lead4_lanes));
      const __m128i bad_second = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(-32)),  // E0: 80..9F
                                     _mm_cmplt_epi8(n1, _mm_set1_epi8(-96))),
                       _mm_and_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(-19)),  // ED: A0..BF
                                     _mm_cmpgt_epi8(n1, _mm_set1_epi8(-97)))),
          _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(-16)),  // F0: 80..8F
                                     _mm_cmplt_epi8(n1, _mm_set1_epi8(-112))),
                       _mm_and_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(-12)),  // F4: 90..BF
                                     _mm_cmpgt_epi8(n1, _mm_set1_epi8(-113)))));
      const uint32_t bad = Mask(_mm_or_si128(bad_lead, bad_second)) & inside;
      if (bad != 0 || (cont & inside) != expected) break;
      const __m128i n2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 2));
      const __m128i n20 = _mm_unpacklo_epi8(n2, zero), n21 = _mm_unpackhi_epi8(n2, zero);
      if ((lead4_up & inside) == 0) {
        units0 = DecodeThree(b0, n10, n20);
        units1 = DecodeThree(b1, n11, n21);
      } else {
        // The byte after a four-byte lead takes the low surrogate (kept
        // only for the leads inside the step).
        const __m128i low_lanes = _mm_slli_si128(lead4_lanes, 1);
        low = (lead4_up & inside) << 1;
        units0 = DecodeFour(b0, n10, n20, _mm_unpacklo_epi8(low_lanes, low_lanes));
        units1 = DecodeFour(b1, n11, n21, _mm_unpackhi_epi8(low_lanes, low_lanes));
      }
    }
    o += StoreKept(units0, (keep | low) & 0xFF, out + o);
    o += StoreKept(units1, (keep | low) >> 8, out + o);
    i += step;
  }
  *i_io = i;
  *o_io = o;
}

void EncodeUtf16Sse2(const char16* s, size_t n, size_t* i_io, char* out, size_t* o_io,
                     size_t capacity) {
  size_t i = *i_io;
  size_t o = *o_io;
  const __m128i non_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
  // A block writes at most 8 four-byte slots, each up to 3 bytes past the
  // one before.
  static_assert(kEncodeRoom >= 25);
  while (n - i >= 8 && capacity - o >= kEncodeRoom) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i ascii_lanes = _mm_cmpeq_epi16(_mm_and_si128(v, non_ascii), _mm_setzero_si128());
    const uint32_t ascii = Mask(ascii_lanes);
    if (ascii == 0xFFFF) {
      const size_t taken = PackAscii(s + i, n - i, v, out + o);
      i += taken;
      o += taken;
      continue;
    }
    // ASCII up to the first other unit: the next block starts there, so
    // that sparse other units cost one block each.
    const unsigned prefix = static_cast<unsigned>(__builtin_ctz(~ascii)) / 2;
    if (prefix != 0) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi16(v, v));
      i += prefix;
      o += prefix;
      continue;
    }
    const __m128i top5 = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
    const __m128i two_lanes = _mm_cmpeq_epi16(top5, _mm_setzero_si128());  // Below 800.
    const __m128i surrogate_lanes =
        _mm_cmpeq_epi16(top5, _mm_set1_epi16(static_cast<short>(0xD800)));
    EncodedUnits e;
    if (!EncodeEight(v, ascii_lanes, two_lanes, surrogate_lanes, &e)) break;
    // Slots of the unit's bytes in order (lead, last, last for two bytes);
    // each unit writes its whole slot and moves on by its length, so the
    // next slot overwrites the rest.
    const __m128i second = Select(_mm_or_si128(two_lanes, surrogate_lanes), e.last, e.middle);
    const __m128i lead_middle = _mm_or_si128(e.lead, _mm_slli_epi16(second, 8));
    alignas(16) uint32_t slots[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(slots), _mm_unpacklo_epi16(lead_middle, e.last));
    _mm_store_si128(reinterpret_cast<__m128i*>(slots + 4), _mm_unpackhi_epi16(lead_middle, e.last));
    for (int k = 0; k < 8; ++k) {
      std::memcpy(out + o, &slots[k], 4);
      o += 1 + ((e.code >> (2 * k)) & 1) + ((e.code >> (2 * k + 1)) & 1);
    }
    o -= 8 - e.units;  // The unit left to the next block took one byte.
    i += e.units;
  }
  *i_io = i;
  *o_io = o;
}

}  // namespace utf_kernels
}  // namespace tesselo

#endif  // VISTRAMA_UTF_X86_KERNELS
