// AVX2 kernels of the UTF conversions (see utf_kernels.h for the contract).
//
// UTF-8 to UTF-16 takes 64 bytes a block (then 32 near the end). Masks of the
// lead and continuation bytes check the structure, three nibble look-ups
// check the second byte of the leads with narrower ranges (overlong forms,
// surrogate code points, values above U+10FFFF), and each position is
// decoded as if a sequence started there, into the low and high bytes of its
// unit; the units of the leads are then packed with byte shuffles. Blocks of
// ASCII and two-byte forms skip the three-byte work, and their ASCII halves
// are only widened. Four-byte forms, rare,
// go through 16-bit lanes and give a high surrogate at the lead and a low one
// at the byte after it.
//
// UTF-16 to UTF-8 takes 16 units a block (32 of ASCII): below 800 each unit
// becomes one or two bytes packed by one shuffle; otherwise each becomes up
// to three bytes in a 32-bit slot, and a shuffle per four slots packs them. A
// surrogate pair gives two bytes in each of its two slots.
#include "core/foundation/utf_kernels.h"

#if defined(VISTRAMA_UTF_X86_KERNELS)

#include <immintrin.h>

#include <cstdint>

#include "core/foundation/utf_tables.h"

#define VISTRAMA_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace tesselo {
namespace utf_kernels {

namespace {

VISTRAMA_AVX2_TARGET inline __m128i Row(const ShuffleTable& table, unsigned index) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table.control[index]));
}

// The shuffle of `first` for the lower 16-byte lane and of `second` for the
// upper one.
VISTRAMA_AVX2_TARGET inline __m256i Rows(const ShuffleTable& table, unsigned first,
                                         unsigned second) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Row(table, first)), Row(table, second), 1);
}

VISTRAMA_AVX2_TARGET inline __m256i Broadcast16(const uint8_t* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

VISTRAMA_AVX2_TARGET inline uint32_t Mask(__m256i bytes) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
}

// 16 bytes from `p`, one per 16-bit lane.
VISTRAMA_AVX2_TARGET inline __m256i Widen(const unsigned char* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// All ones in the 16-bit lanes whose bits are set in `bits`.
VISTRAMA_AVX2_TARGET inline __m256i LanesOf(uint32_t bits) {
  const __m256i bit = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                        8192, 16384, static_cast<short>(0x8000));
  return _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(static_cast<short>(bits)), bit),
                            bit);
}

// The unit of each of the 16 positions from `p`, decoded as if a sequence of
// the length its byte announces started there; `low` marks the positions that
// take the low surrogate of the four-byte form before them.
VISTRAMA_AVX2_TARGET inline __m256i DecodeSixteen(const unsigned char* p, uint32_t low) {
  const __m256i b = Widen(p);
  const __m256i n1 = Widen(p + 1);
  const __m256i n2 = Widen(p + 2);
  // 110xxxxx 10yyyyyy: the markers' bits cancel with the constant.
  const __m256i two =
      _mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(b, 6), n1), _mm256_set1_epi16(0x3080));
  // yyyyyyzzzzzz of the two bytes after the lead; the shift by 12 drops the
  // lead's marker bits.
  const __m256i tail =
      _mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(n1, 6), n2), _mm256_set1_epi16(0x2080));
  const __m256i three = _mm256_add_epi16(_mm256_slli_epi16(b, 12), tail);
  // 11110xxx 10yyyyyy 10zz....: D800 + (xxxyyyyyyzz - 0x40), markers
  // cancelled as above.
  const __m256i high = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_slli_epi16(b, 8), _mm256_slli_epi16(n1, 2)),
      _mm256_add_epi16(_mm256_srli_epi16(n2, 4), _mm256_set1_epi16(static_cast<short>(0xE5B8))));
  // At the byte after the lead, the two bytes after it hold the low ten bits.
  const __m256i low_unit = _mm256_or_si256(_mm256_and_si256(tail, _mm256_set1_epi16(0x3FF)),
                                           _mm256_set1_epi16(static_cast<short>(0xDC00)));
  __m256i units = _mm256_blendv_epi8(b, two, _mm256_cmpgt_epi16(b, _mm256_set1_epi16(0xBF)));
  units = _mm256_blendv_epi8(units, three, _mm256_cmpgt_epi16(b, _mm256_set1_epi16(0xDF)));
  units = _mm256_blendv_epi8(units, high, _mm256_cmpgt_epi16(b, _mm256_set1_epi16(0xEF)));
  return _mm256_blendv_epi8(units, low_unit, LanesOf(low & 0xFFFF));
}

// Writes the units of `units` whose bits are set in `keep` (16 bits) packed
// at `out`, 16 units wide. Returns how many.
VISTRAMA_AVX2_TARGET inline size_t StoreKept(__m256i units, uint32_t keep, char16* out) {
  const unsigned first = keep & 0xFF;
  const unsigned second = (keep >> 8) & 0xFF;
  const __m256i control = Rows(kPackUnits, first, second);
  const __m256i packed = _mm256_shuffle_epi8(units, control);
  const size_t first_count = static_cast<size_t>(_mm_popcnt_u32(first));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + first_count),
                   _mm256_extracti128_si256(packed, 1));
  return first_count + static_cast<size_t>(_mm_popcnt_u32(second));
}

// Packs four groups of 16 bytes, the lower lanes of `a` and `b` (groups 0
// and 1) and their upper lanes (2 and 3), each by the table row of its byte
// of `index`.
VISTRAMA_AVX2_TARGET inline void PackGroups(const ShuffleTable& table, uint32_t index, __m256i* a,
                                            __m256i* b) {
  *a = _mm256_shuffle_epi8(*a, Rows(table, index & 0xFF, (index >> 16) & 0xFF));
  *b = _mm256_shuffle_epi8(*b, Rows(table, (index >> 8) & 0xFF, index >> 24));
}

// Stores four groups one after the other: the lower lanes of `a` and `b`,
// then their upper lanes, at `out` and at the byte offsets after it, each 16
// bytes wide (the next group overwrites what a group leaves unused).
VISTRAMA_AVX2_TARGET inline void StoreGroups(__m256i a, __m256i b, void* out, size_t at1,
                                             size_t at2, size_t at3) {
  auto* bytes = static_cast<char*>(out);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm256_castsi256_si128(a));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + at1), _mm256_castsi256_si128(b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + at2), _mm256_extracti128_si256(a, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + at3), _mm256_extracti128_si256(b, 1));
}

// Writes the units of the positions set in `keep`, given by their low and
// high bytes (32 positions), packed at `out`: the bytes are interleaved into
// units, and each 8 positions packed with a shuffle and stored after the
// ones before. Returns how many units.
VISTRAMA_AVX2_TARGET inline size_t StoreKeptBytes(__m256i low, __m256i high, uint32_t keep,
                                                  char16* out) {
  __m256i units02 = _mm256_unpacklo_epi8(low, high);  // Positions 0-7, 16-23.
  __m256i units13 = _mm256_unpackhi_epi8(low, high);  // Positions 8-15, 24-31.
  PackGroups(kPackUnits, keep, &units02, &units13);
  StoreGroups(units02, units13, out, 2 * static_cast<size_t>(_mm_popcnt_u32(keep & 0xFF)),
              2 * static_cast<size_t>(_mm_popcnt_u32(keep & 0xFFFF)),
              2 * static_cast<size_t>(_mm_popcnt_u32(keep & 0xFFFFFF)));
  return static_cast<size_t>(_mm_popcnt_u32(keep));
}

// Low and high bytes of the units of 32 positions, each decoded as if a
// sequence of the length its byte announces (up to three) started there.
struct UnitBytes {
  __m256i low;
  __m256i high;
};

// 110xxxyy 10zzzzzz -> yyzzzzzz and 00000xxx, for ASCII and two-byte forms.
// The 16-bit shifts move bits across bytes, but the kept bits come from each
// byte's own bits; a lead or not is the sign of the byte.
VISTRAMA_AVX2_TARGET inline UnitBytes DecodeTwo(__m256i b, __m256i n1) {
  const __m256i two_low =
      _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(b, 6), _mm256_set1_epi8(-64)),
                      _mm256_and_si256(n1, _mm256_set1_epi8(0x3F)));
  const __m256i two_high = _mm256_and_si256(_mm256_srli_epi16(b, 2), _mm256_set1_epi8(0x07));
  return {_mm256_blendv_epi8(b, two_low, b),
          _mm256_blendv_epi8(_mm256_setzero_si256(), two_high, b)};
}

// The same with three-byte forms: 1110wwww 10xxxxyy 10zzzzzz -> yyzzzzzz
// and wwwwxxxx. Bit 5 of a lead (its sign after a shift by 2) tells E0..EF
// from C2..DF; both forms take their low byte from the last two bytes, and
// their high byte's low nibble from the first of those, so only the bytes
// they start from differ.
VISTRAMA_AVX2_TARGET inline UnitBytes DecodeThree(__m256i b, __m256i n1, __m256i n2) {
  const __m256i three = _mm256_slli_epi16(b, 2);
  const __m256i first = _mm256_blendv_epi8(b, n1, three);
  const __m256i second = _mm256_blendv_epi8(n1, n2, three);
  const __m256i low =
      _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(first, 6), _mm256_set1_epi8(-64)),
                      _mm256_and_si256(second, _mm256_set1_epi8(0x3F)));
  // 110xxxyy >> 2 keeps a zero above xxx.
  const __m256i wwww =
      _mm256_blendv_epi8(_mm256_setzero_si256(),
                         _mm256_and_si256(_mm256_slli_epi16(b, 4), _mm256_set1_epi8(-16)), three);
  const __m256i high =
      _mm256_or_si256(wwww, _mm256_and_si256(_mm256_srli_epi16(first, 2), _mm256_set1_epi8(0x0F)));
  return {_mm256_blendv_epi8(b, low, b), _mm256_blendv_epi8(_mm256_setzero_si256(), high, b)};
}

// Bits of the range errors of the leads of `b` (see kLeadHigh).
VISTRAMA_AVX2_TARGET inline uint32_t RangeErrors(__m256i b, __m256i n1) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i errors = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(Broadcast16(kLeadHigh),
                                           _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble)),
                       _mm256_shuffle_epi8(Broadcast16(kLeadLow), _mm256_and_si256(b, nibble))),
      _mm256_shuffle_epi8(Broadcast16(kNextHigh),
                          _mm256_and_si256(_mm256_srli_epi16(n1, 4), nibble)));
  return ~Mask(_mm256_cmpeq_epi8(errors, _mm256_setzero_si256()));
}

// Whether `b` has a byte C0, C1, E0 or ED.
VISTRAMA_AVX2_TARGET inline bool HasNarrowLeads(__m256i b) {
  const __m256i narrow = _mm256_or_si256(
      _mm256_cmpeq_epi8(_mm256_or_si256(b, _mm256_set1_epi8(1)), _mm256_set1_epi8(-63)),
      _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(-32)),
                      _mm256_cmpeq_epi8(b, _mm256_set1_epi8(-19))));
  return !_mm256_testz_si256(narrow, narrow);
}

// Writes the 32 bytes of `b` as 32 units at `out`.
VISTRAMA_AVX2_TARGET inline void WidenStore(__m256i b, char16* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                      _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1)));
}

// One bit per byte of `bytes` (and `more` after it, in blocks of two
// halves).
template <int kHalves>
VISTRAMA_AVX2_TARGET inline uint64_t Mask64(__m256i bytes, __m256i more) {
  uint64_t mask = Mask(bytes);
  if constexpr (kHalves == 2) mask |= uint64_t{Mask(more)} << 32;
  return mask;
}

// Converts blocks of 32 * kHalves bytes from s[*i] (see DecodeUtf8Avx2).
// Masks hold one bit per byte of the block. The step is always a whole
// block, so that the next block's loads never wait for this block's work: a
// sequence cut at the block end is decoded with the bytes after the block,
// and the next block checks those as its first continuation bytes (`carry`)
// and puts the low surrogate of a four-byte form cut after its lead at its
// first byte (`carry_low`). At the end an unchecked cut sequence is taken
// back for the scalar code.
template <int kHalves>
VISTRAMA_AVX2_TARGET inline void DecodeBlocks(const unsigned char* s, size_t n, size_t* i_io,
                                              char16* out, size_t* o_io) {
  constexpr unsigned kWidth = 32 * kHalves;
  constexpr uint64_t kBlock = kWidth == 64 ? ~uint64_t{0} : (uint64_t{1} << kWidth) - 1;
  size_t i = *i_io;
  size_t o = *o_io;
  uint64_t carry = 0;
  uint64_t carry_low = 0;
  size_t cut_lead = 0;   // Bytes from the cut sequence's lead to the block end.
  size_t cut_units = 0;  // Units written for it.
  const __m256i zero = _mm256_setzero_si256();
  // A block reads two bytes past its end (the bytes after its last leads).
  while (n - i >= kWidth + 2) {
    const auto* p = s + i;
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b1 =
        kHalves == 2 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)) : zero;
    const uint64_t high = Mask64<kHalves>(b0, b1);
    if ((high | carry) == 0) {
      // Runs of ASCII blocks stay in a loop of their own, with nothing of
      // the mixed blocks' state live in it.
      __m256i a0 = b0;
      __m256i a1 = b1;
      for (;;) {
        WidenStore(a0, out + o);
        if constexpr (kHalves == 2) WidenStore(a1, out + o + 32);
        i += kWidth;
        o += kWidth;
        if (n - i < kWidth + 2) break;
        a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        a1 = kHalves == 2 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32)) : zero;
        if (Mask(_mm256_or_si256(a0, a1)) != 0) break;
      }
      continue;
    }
    if constexpr (kHalves == 2) {
      // Mostly ASCII text: an ASCII first half is widened alone, and the
      // next block starts after it. The step stays a constant: a step to
      // the end of the ASCII run would make the next loads wait on this
      // block's mask, which costs more than the mixed block saved.
      if ((static_cast<uint32_t>(high) | carry) == 0) {
        WidenStore(b0, out + o);
        i += 32;
        o += 32;
        continue;
      }
    }
    const __m256i n10 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i n11 =
        kHalves == 2 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33)) : zero;
    // Continuation bytes are 80..BF, below C0 as signed bytes.
    const __m256i xc0 = _mm256_set1_epi8(-64);
    const uint64_t cont = Mask64<kHalves>(_mm256_cmpgt_epi8(xc0, b0), _mm256_cmpgt_epi8(xc0, b1));
    const __m256i xdf = _mm256_set1_epi8(-33);
    const uint64_t lead3_up =  // E0..FF
        Mask64<kHalves>(_mm256_cmpgt_epi8(b0, xdf), _mm256_cmpgt_epi8(b1, xdf)) & high;
    const uint64_t lead = high & ~cont;
    const uint64_t keep = ~cont & kBlock;
    if ((lead3_up | carry_low) == 0) {
      // Leads C2..DF only: C0 and C1 (below C2 and not continuation
      // bytes) are overlong.
      const __m256i xc2 = _mm256_set1_epi8(-62);
      const uint64_t overlong =
          Mask64<kHalves>(_mm256_cmpgt_epi8(xc2, b0), _mm256_cmpgt_epi8(xc2, b1));
      if ((overlong & lead) != 0 || cont != (((lead << 1) & kBlock) | carry)) break;
      const UnitBytes units0 = DecodeTwo(b0, n10);
      o += StoreKeptBytes(units0.low, units0.high, static_cast<uint32_t>(keep), out + o);
      if constexpr (kHalves == 2) {
        if ((high >> 32) == 0) {
          WidenStore(b1, out + o);
          o += 32;
        } else {
          const UnitBytes units1 = DecodeTwo(b1, n11);
          o += StoreKeptBytes(units1.low, units1.high, static_cast<uint32_t>(keep >> 32), out + o);
        }
      }
      carry = lead >> (kWidth - 1);
      cut_lead = 1;
      cut_units = 1;
      i += kWidth;
      continue;
    }
    const __m256i xef = _mm256_set1_epi8(-17);
    const uint64_t lead4_up =  // F0..FF
        Mask64<kHalves>(_mm256_cmpgt_epi8(b0, xef), _mm256_cmpgt_epi8(b1, xef)) & high;
    // Only leads C0, C1, E0, ED and F0..FF have narrower second bytes (or
    // none): text without them skips the look-ups.
    uint64_t bad = 0;
    if (lead4_up != 0 || HasNarrowLeads(b0) || (kHalves == 2 && HasNarrowLeads(b1))) {
      bad = RangeErrors(b0, n10);
      if constexpr (kHalves == 2) bad |= uint64_t{RangeErrors(b1, n11)} << 32;
    }
    // Every continuation byte follows its lead, and only those do.
    const uint64_t expected = (((lead << 1) | (lead3_up << 2) | (lead4_up << 3)) & kBlock) | carry;
    if ((bad & kBlock) != 0 || cont != expected) break;
    const uint64_t low = ((lead4_up << 1) & kBlock) | carry_low;
    if ((lead4_up | carry_low) != 0) {
      // Rare enough for the wider 16-bit lanes: the low surrogate goes at
      // the byte after the lead.
      for (unsigned k = 0; k < kWidth / 16; ++k) {
        o += StoreKept(DecodeSixteen(p + 16 * k, static_cast<uint32_t>(low >> (16 * k))),
                       static_cast<uint32_t>(((keep | low) >> (16 * k)) & 0xFFFF), out + o);
      }
    } else {
      const UnitBytes units0 =
          DecodeThree(b0, n10, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)));
      o += StoreKeptBytes(units0.low, units0.high, static_cast<uint32_t>(keep), out + o);
      if constexpr (kHalves == 2) {
        const UnitBytes units1 =
            DecodeThree(b1, n11, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 34)));
        o += StoreKeptBytes(units1.low, units1.high, static_cast<uint32_t>(keep >> 32), out + o);
      }
    }
    carry = (lead >> (kWidth - 1)) | (lead3_up >> (kWidth - 2)) | (lead4_up >> (kWidth - 3));
    carry_low = lead4_up >> (kWidth - 1);
    if (carry != 0) {
      // The cut sequence is the last one; a four-byte form also wrote its
      // low surrogate when that fell inside the block.
      const unsigned last = 63 - static_cast<unsigned>(__builtin_clzll(lead));
      cut_lead = kWidth - last;
      cut_units = ((lead4_up >> last) & 1) != 0 && last + 1 < kWidth ? 2 : 1;
    }
    i += kWidth;
  }
  if (carry != 0) {
    i -= cut_lead;
    o -= cut_units;
  }
  *i_io = i;
  *o_io = o;
}

}  // namespace

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

VISTRAMA_AVX2_TARGET void DecodeUtf8Avx2(const unsigned char* s, size_t n, size_t* i_io,
                                         char16* out, size_t* o_io) {
  DecodeBlocks<2>(s, n, i_io, out, o_io);
  DecodeBlocks<1>(s, n, i_io, out, o_io);
}

VISTRAMA_AVX2_TARGET void EncodeUtf16Avx2(const char16* s, size_t n, size_t* i_io, char* out,
                                          size_t* o_io, size_t capacity) {
  size_t i = *i_io;
  size_t o = *o_io;
  const __m256i x3f = _mm256_set1_epi16(0x3F);
  const __m256i x80 = _mm256_set1_epi16(0x80);
  // A block writes at most 52 bytes: three stores of up to 12 bytes and one
  // of 16.
  static_assert(kEncodeRoom >= 52);
  while (n - i >= 16 && capacity - o >= kEncodeRoom) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i non_ascii = _mm256_set1_epi16(static_cast<short>(0xFF80));
    if (_mm256_testz_si256(v, non_ascii)) {
      if (n - i >= 32) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16));
        if (_mm256_testz_si256(w, non_ascii)) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o),
                              _mm256_permute4x64_epi64(_mm256_packus_epi16(v, w), 0xD8));
          i += 32;
          o += 32;
          continue;
        }
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o),
                       _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
      i += 16;
      o += 16;
      continue;
    }
    const __m256i ascii_lanes =
        _mm256_cmpeq_epi16(_mm256_and_si256(v, non_ascii), _mm256_setzero_si256());
    if (_mm256_testz_si256(v, _mm256_set1_epi16(static_cast<short>(0xF800)))) {
      // Below 800 only: each unit as its lead and last byte, the last
      // dropped for ASCII.
      const __m256i first = _mm256_blendv_epi8(
          _mm256_or_si256(_mm256_srli_epi16(v, 6), _mm256_set1_epi16(0xC0)), v, ascii_lanes);
      const __m256i pairs = _mm256_or_si256(
          first, _mm256_slli_epi16(_mm256_or_si256(_mm256_and_si256(v, x3f), x80), 8));
      const uint32_t ascii = Mask(_mm256_packs_epi16(ascii_lanes, ascii_lanes));
      const unsigned a0 = ascii & 0xFF, a1 = (ascii >> 16) & 0xFF;
      const __m256i packed = _mm256_shuffle_epi8(pairs, Rows(kPackPairs, a0, a1));
      const size_t first_length = 16 - static_cast<size_t>(_mm_popcnt_u32(a0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm256_castsi256_si128(packed));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + first_length),
                       _mm256_extracti128_si256(packed, 1));
      i += 16;
      o += first_length + 16 - static_cast<size_t>(_mm_popcnt_u32(a1));
      continue;
    }
    const uint32_t ascii = Mask(ascii_lanes);
    const __m256i top5 = _mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xF800)));
    const __m256i two_lanes = _mm256_cmpeq_epi16(top5, _mm256_setzero_si256());  // Below 800.
    const __m256i surrogate_lanes =
        _mm256_cmpeq_epi16(top5, _mm256_set1_epi16(static_cast<short>(0xD800)));
    const uint32_t surrogate = Mask(surrogate_lanes);
    const __m256i v6 = _mm256_srli_epi16(v, 6);
    // Lead bytes: the unit, 110xxxxx or 1110xxxx.
    __m256i lead =
        _mm256_blendv_epi8(_mm256_or_si256(_mm256_srli_epi16(v, 12), _mm256_set1_epi16(0xE0)),
                           _mm256_or_si256(v6, _mm256_set1_epi16(0xC0)), two_lanes);
    lead = _mm256_blendv_epi8(lead, v, ascii_lanes);
    const __m256i middle = _mm256_or_si256(_mm256_and_si256(v6, x3f), x80);
    __m256i last = _mm256_or_si256(_mm256_and_si256(v, x3f), x80);
    // Two bits per unit (as movemask gives them): 00 ASCII, 01 two bytes,
    // 11 three bytes.
    uint32_t code = (~ascii & 0x55555555u) | (~Mask(two_lanes) & 0xAAAAAAAAu);
    size_t units = 16;
    if (surrogate != 0) {
      const __m256i high_lanes =
          _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xFC00))),
                             _mm256_set1_epi16(static_cast<short>(0xD800)));
      const uint32_t high = Mask(high_lanes);
      // A pair that runs past the block is left to the next one.
      units = (high >> 31) != 0 ? 15 : 16;
      const uint32_t inside = units == 16 ? 0xFFFFFFFFu : 0x3FFFFFFFu;
      if (((high & inside) << 2) != (surrogate & ~high & inside)) break;
      // A pair gives F0 | plane >> 2 and 10 plane:2 high:4 for the high
      // unit, 10 high:2 low:4 and 10 low:6 for the low one, where the high
      // unit minus D7C0 is plane:5 high:6.
      const __m256i t = _mm256_sub_epi16(v, _mm256_set1_epi16(static_cast<short>(0xD7C0)));
      const __m256i prev = _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 14);
      const __m256i low_lanes = _mm256_andnot_si256(high_lanes, surrogate_lanes);
      lead = _mm256_blendv_epi8(
          lead, _mm256_or_si256(_mm256_srli_epi16(t, 8), _mm256_set1_epi16(0xF0)), high_lanes);
      last = _mm256_blendv_epi8(
          last, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(t, 2), x3f), x80), high_lanes);
      lead = _mm256_blendv_epi8(
          lead,
          _mm256_or_si256(
              _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(prev, _mm256_set1_epi16(3)), 4),
                              _mm256_and_si256(v6, _mm256_set1_epi16(0x0F))),
              x80),
          low_lanes);
      code = (code & ~(surrogate & 0xAAAAAAAAu)) & inside;
    }
    const __m256i lead_middle = _mm256_or_si256(lead, _mm256_slli_epi16(middle, 8));
    __m256i slots_a = _mm256_unpacklo_epi16(lead_middle, last);  // Units 0-3, 8-11.
    __m256i slots_b = _mm256_unpackhi_epi16(lead_middle, last);  // Units 4-7, 12-15.
    PackGroups(kPackSlots, code, &slots_a, &slots_b);
    // Each group of four units takes four bytes and one per bit of its code.
    const size_t at1 = 4 + static_cast<size_t>(_mm_popcnt_u32(code & 0xFF));
    const size_t at2 = 8 + static_cast<size_t>(_mm_popcnt_u32(code & 0xFFFF));
    const size_t at3 = 12 + static_cast<size_t>(_mm_popcnt_u32(code & 0xFFFFFF));
    StoreGroups(slots_a, slots_b, out + o, at1, at2, at3);
    i += units;
    o += units + static_cast<size_t>(_mm_popcnt_u32(code));
  }
  *i_io = i;
  *o_io = o;
}

}  // namespace utf_kernels
}  // namespace tesselo

#endif  // VISTRAMA_UTF_X86_KERNELS
