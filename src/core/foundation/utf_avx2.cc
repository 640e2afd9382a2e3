// AVX2 kernels of the UTF conversions (see utf_kernels.h for the contract).
//
// UTF-8 to UTF-16 takes 32 bytes a block, always a whole block. Blocks with
// at most one two-byte form (mostly ASCII text) widen the bytes, those after
// the form's continuation byte moved down by one. Other blocks: masks of the
// lead and continuation bytes check the structure, three nibble look-ups
// check the second byte of the leads with narrower ranges (overlong forms,
// surrogate code points, values above U+10FFFF), and each position is
// decoded as if a sequence started there, into the low and high bytes of its
// unit; the units of the leads are then packed with byte shuffles. Four-byte
// forms, rare, go through 16-bit lanes and give a high surrogate at the lead
// and a low one at the byte after it.
//
// UTF-16 to UTF-8 reads ASCII text 32 units a window, a window with a single
// non-ASCII unit included; other text goes 16 units a block: below 800 each
// unit becomes one or two bytes packed by one shuffle; otherwise each becomes
// up to three bytes in a 32-bit slot, and a shuffle per four slots packs
// them. A surrogate pair gives two bytes in each of its two slots.
#include "core/foundation/utf_kernels.h"

#if defined(VISTRAMA_UTF_X86_KERNELS)

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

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
// ones before. Returns how many units. The rows are found from `keep`
// shifted, each byte already times the row size (two instructions a row).
VISTRAMA_AVX2_TARGET inline size_t StoreKeptBytes(__m256i low, __m256i high, uint32_t keep,
                                                  char16* out) {
  static_assert(sizeof(kPackUnits.control[0]) == 16);
  const auto* rows = reinterpret_cast<const unsigned char*>(kPackUnits.control);
  const auto row = [rows](uint32_t offset) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(rows + offset));
  };
  const __m256i units02 = _mm256_unpacklo_epi8(low, high);  // Positions 0-7, 16-23.
  const __m256i units13 = _mm256_unpackhi_epi8(low, high);  // Positions 8-15, 24-31.
  // Four 16-byte shuffles: where 32-byte operations are split in two they
  // cost what two 32-byte ones do, and no row is built from two.
  const __m128i packed0 =
      _mm_shuffle_epi8(_mm256_castsi256_si128(units02), row((keep << 4) & 0xFF0));
  const __m128i packed1 =
      _mm_shuffle_epi8(_mm256_castsi256_si128(units13), row((keep >> 4) & 0xFF0));
  const __m128i packed2 =
      _mm_shuffle_epi8(_mm256_extracti128_si256(units02, 1), row((keep >> 12) & 0xFF0));
  const __m128i packed3 =
      _mm_shuffle_epi8(_mm256_extracti128_si256(units13, 1), row((keep >> 20) & 0xFF0));
  const size_t count0 = static_cast<size_t>(_mm_popcnt_u32(keep & 0xFF));
  const size_t count01 = static_cast<size_t>(_mm_popcnt_u32(keep & 0xFFFF));
  const size_t count012 = static_cast<size_t>(_mm_popcnt_u32(keep & 0xFFFFFF));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count0), packed1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count01), packed2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count012), packed3);
  return static_cast<size_t>(_mm_popcnt_u32(keep));
}

// The byte constants of the decode loops, made once per call and hidden from
// the optimiser: left to itself it rebuilds them inside the loops from
// immediates (two or three instructions each, every block), and turns
// comparisons with them into two instructions.
struct DecodeBytes {
  __m256i x0f, x3f, xc0, xdf, xe0, xed, xef, xf0;
  __m256i lead_high, lead_low, next_high;  // kNoFourByte, in both lanes.
};

VISTRAMA_AVX2_TARGET inline __m256i Opaque(__m256i v) {
  asm("" : "+x"(v));
  return v;
}

// Low and high bytes of the units of 32 positions, each decoded as if a
// sequence of the length its byte announces (up to three) started there.
struct UnitBytes {
  __m256i low;
  __m256i high;
};

// 1110wwww 10xxxxyy 10zzzzzz -> yyzzzzzz and wwwwxxxx, and 110xxxyy
// 10zzzzzz -> yyzzzzzz and 00000xxx; `three` marks the bytes E0..FF (and
// any ASCII, whose units are the bytes themselves). Both
// forms take their low byte from their last two bytes and their high byte's
// low nibble from the first of those (110xxxyy >> 2 keeps a zero above xxx),
// so only the bytes they start from differ. The 16-bit shifts move bits
// across bytes, but the masks keep each byte's own.
VISTRAMA_AVX2_TARGET inline UnitBytes DecodeThree(__m256i b, __m256i n1, __m256i n2, __m256i three,
                                                  const DecodeBytes& k) {
  const __m256i first = _mm256_blendv_epi8(b, n1, three);
  const __m256i second = _mm256_blendv_epi8(n1, n2, three);
  const __m256i low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(first, 6), k.xc0),
                                      _mm256_and_si256(second, k.x3f));
  const __m256i wwww = _mm256_and_si256(three, _mm256_and_si256(_mm256_slli_epi16(b, 4), k.xf0));
  const __m256i high = _mm256_or_si256(wwww, _mm256_and_si256(_mm256_srli_epi16(first, 2), k.x0f));
  // ASCII bytes (sign clear) stand for themselves.
  return {_mm256_blendv_epi8(b, low, b), _mm256_blendv_epi8(_mm256_setzero_si256(), high, b)};
}

// DecodeThree for blocks whose leads are all three-byte ones: every lead
// takes its bits from the two bytes after it, so no byte is chosen.
VISTRAMA_AVX2_TARGET inline UnitBytes DecodeOnlyThree(__m256i b, __m256i n1, __m256i n2,
                                                      const DecodeBytes& k) {
  const __m256i low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(n1, 6), k.xc0),
                                      _mm256_and_si256(n2, k.x3f));
  const __m256i high = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(b, 4), k.xf0),
                                       _mm256_and_si256(_mm256_srli_epi16(n1, 2), k.x0f));
  return {_mm256_blendv_epi8(b, low, b), _mm256_blendv_epi8(_mm256_setzero_si256(), high, b)};
}

// Sign set at the bytes of `b` that may be leads of a block DecodeOnlyThree
// takes without range checks: E1..EF but ED (any continuation bytes are in
// range after those). Other bytes below C0 may have it either way.
VISTRAMA_AVX2_TARGET inline __m256i PlainThreeLeads(__m256i b, const DecodeBytes& k) {
  // Above E0 but not above EF as signed bytes: E1..EF (ASCII is above both).
  return _mm256_andnot_si256(
      _mm256_cmpeq_epi8(b, k.xed),
      _mm256_andnot_si256(_mm256_cmpgt_epi8(b, k.xef), _mm256_cmpgt_epi8(b, k.xe0)));
}

// Bytes, nonzero at the leads of `b` whose pair with the byte after them
// (`n1`) is out of range, by the three look-ups of the tables given (see
// kLeadHigh).
VISTRAMA_AVX2_TARGET inline __m256i RangeErrorBytes(__m256i b, __m256i n1, __m256i lead_high,
                                                    __m256i lead_low, __m256i next_high,
                                                    __m256i nibble) {
  return _mm256_and_si256(
      _mm256_and_si256(
          _mm256_shuffle_epi8(lead_high, _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble)),
          _mm256_shuffle_epi8(lead_low, _mm256_and_si256(b, nibble))),
      _mm256_shuffle_epi8(next_high, _mm256_and_si256(_mm256_srli_epi16(n1, 4), nibble)));
}

// The range tables with one more bit, raised by every lead F0..FF, so that
// one test sends blocks with four-byte forms (or bad leads) to the slower
// block.
constexpr uint8_t kFourByteLead = 0x40;
struct NoFourByteTables {
  alignas(16) uint8_t lead_high[16];
  alignas(16) uint8_t lead_low[16];
  alignas(16) uint8_t next_high[16];
  constexpr NoFourByteTables() : lead_high(), lead_low(), next_high() {
    static_assert(((kOverlong2 | kOverlong3 | kSurrogate | kOverlong4 | kTooLarge | kBadLead) &
                   kFourByteLead) == 0);
    for (int k = 0; k < 16; ++k) {
      lead_high[k] = static_cast<uint8_t>(kLeadHigh[k] | (k == 15 ? kFourByteLead : 0));
      lead_low[k] = static_cast<uint8_t>(kLeadLow[k] | kFourByteLead);
      next_high[k] = static_cast<uint8_t>(kNextHigh[k] | kFourByteLead);
    }
  }
};
inline constexpr NoFourByteTables kNoFourByte;

VISTRAMA_AVX2_TARGET inline DecodeBytes MakeDecodeBytes() {
  return {Opaque(_mm256_set1_epi8(0x0F)),
          Opaque(_mm256_set1_epi8(0x3F)),
          Opaque(_mm256_set1_epi8(-64)),
          Opaque(_mm256_set1_epi8(-33)),
          Opaque(_mm256_set1_epi8(-32)),
          Opaque(_mm256_set1_epi8(-19)),
          Opaque(_mm256_set1_epi8(-17)),
          Opaque(_mm256_set1_epi8(-16)),
          Opaque(Broadcast16(kNoFourByte.lead_high)),
          Opaque(Broadcast16(kNoFourByte.lead_low)),
          Opaque(Broadcast16(kNoFourByte.next_high))};
}

// 32 zero bytes, then 32 bytes of ones: the 32 bytes from 32 - k on have
// ones from byte k on.
struct FromByteMasks {
  alignas(64) uint8_t bytes[64];
  constexpr FromByteMasks() : bytes() {
    for (int k = 32; k < 64; ++k) bytes[k] = 0xFF;
  }
};
inline constexpr FromByteMasks kFromByte;

// Writes the 32 bytes of `b` as 32 units at `out`.
VISTRAMA_AVX2_TARGET inline void WidenStore(__m256i b, char16* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                      _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1)));
}

// Blocks with at most one two-byte form (mostly ASCII text), from s[*i]
// while at least 34 bytes are left, `carry` the continuation byte at the
// first block if any (1, checked here) or 0. Returns the leads of the last
// block taken. Not inlined: in the kernel's one function its values were
// kept on the stack.
__attribute__((noinline)) VISTRAMA_AVX2_TARGET uint32_t DecodeMostlyAscii(
    const unsigned char* s, size_t n, size_t* i_io, char16* out, size_t* o_io,
    uint32_t* carry_io) {
  size_t i = *i_io;
  size_t o = *o_io;
  uint32_t carry = *carry_io;
  uint32_t last_lead = 0;
  // The continuation byte of a form cut before this call.
  if (carry != 0 && (s[i] & 0xC0u) != 0x80u) return 0;
  while (n - i >= 34) {
    const auto* p = s + i;
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // With at most two bytes above ASCII the form is checked byte by byte:
    // the lead C2..DF, the byte after it a continuation byte, even past the
    // block (that of a form cut at the end; the next block takes it as
    // `carry`). A block that starts with such a byte holds no form. Without
    // a form the bytes checked are the two after the block, and the result
    // is not used. One branch for all: whether a block has a form follows
    // no pattern a predictor could learn.
    const uint32_t high = Mask(b) & ~carry;
    const unsigned at = _tzcnt_u32(high);
    const unsigned lead = p[at];
    const unsigned next = p[at + 1];
    const unsigned bad_form = static_cast<unsigned>(carry != 0) |
                              static_cast<unsigned>(lead - 0xC2u >= 0x1Eu) |
                              static_cast<unsigned>((next & 0xC0u) != 0x80u);
    if ((static_cast<unsigned>(high != static_cast<uint32_t>(uint64_t{3} << at)) |
         (static_cast<unsigned>(high != 0) & bad_form)) != 0) {
      break;
    }
    // The bytes from the continuation byte on (none without one) move down
    // by one and all are widened; the lead's unit is written over its place
    // after them. Without a lead that write goes just past the block, where
    // the next write or the final cut of the output covers it.
    const uint32_t cont = (high & (high << 1)) | carry;
    const __m256i from_cont = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(kFromByte.bytes + 32 - _tzcnt_u32(cont)));
    WidenStore(_mm256_blendv_epi8(
                   b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), from_cont),
               out + o);
    out[o + at] = static_cast<char16>(((lead & 0x1F) << 6) | (next & 0x3F));
    o += 32 - static_cast<size_t>(_mm_popcnt_u32(cont));
    last_lead = high & ~(high << 1);
    carry = last_lead >> 31;
    i += 32;
  }
  *i_io = i;
  *o_io = o;
  *carry_io = carry;
  return last_lead;
}

}  // namespace

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

// Takes 32 bytes a block. The step is always a whole block, so that the next
// block's loads never wait for this block's masks: a sequence cut at the
// block end is decoded with the bytes after the block, and the next block
// checks those as its first continuation bytes (`carry`) and puts the low
// surrogate of a four-byte form cut after its lead at its first byte
// (`carry_low`). At the end an unchecked cut sequence is taken back for the
// scalar code.
//
// Each kind of block has a loop of its own, which text of one kind stays in
// (a loop with few values live keeps its constants in registers, and the
// kinds do not alternate in a pattern a branch could follow):
// - 64 bytes of ASCII: widened;
// - at most one two-byte form (mostly ASCII text): the bytes after the
//   continuation byte move down by one, and the lead takes the form's unit;
// - ASCII, two- and three-byte forms, 64 bytes at a time: every position
//   decoded, the units of the leads packed; back to the others after 64
//   bytes with at most one lead in each half. First, while they last, 64
//   bytes of ASCII and three-byte forms led by E1..EF but ED (most CJK
//   text), which need no range check and decode with nothing to choose;
// - one block at a time after those: four-byte forms (the same in 16-bit
//   lanes, which take surrogate pairs), malformed input, the last blocks.
VISTRAMA_AVX2_TARGET void DecodeUtf8Avx2(const unsigned char* s, size_t n, size_t* i_io,
                                         char16* out, size_t* o_io) {
  size_t i = *i_io;
  size_t o = *o_io;
  uint32_t carry = 0;
  uint32_t carry_low = 0;
  // The leads of the last block (the cut sequence's is the last one), and
  // the units written for the cut sequence.
  uint32_t last_lead = 0;
  size_t cut_units = 0;
  const DecodeBytes k = MakeDecodeBytes();
  bool malformed = false;
  // A block reads two bytes past its end (the bytes after its last leads).
  while (!malformed && n - i >= 34) {
    if (carry == 0 && n - i >= 66) {
      __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
      __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
      if (Mask(_mm256_or_si256(a0, a1)) == 0) {
        for (;;) {
          WidenStore(a0, out + o);
          WidenStore(a1, out + o + 32);
          i += 64;
          o += 64;
          if (n - i < 66) break;
          a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
          a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
          if (Mask(_mm256_or_si256(a0, a1)) != 0) break;
        }
        continue;
      }
    }
    // Not after a cut three- or four-byte form, which carries more than one
    // continuation byte.
    if (carry <= 1) {
      const size_t before = i;
      const uint32_t lead = DecodeMostlyAscii(s, n, &i, out, &o, &carry);
      if (i != before) {
        last_lead = lead;
        cut_units = 1;
      }
    }
    // Mixed blocks two at a time where there is room: one structure check,
    // one range test and one step for both.
    bool few_leads = false;
    while (n - i >= 66) {
      // ASCII and three-byte forms whose leads need no range check (most
      // CJK text): fewer checks and a decode with nothing to choose.
      while (n - i >= 66) {
        const auto* p = s + i;
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const uint64_t plain = Mask(PlainThreeLeads(b0, k)) | uint64_t{Mask(PlainThreeLeads(b1, k))}
                                                                  << 32;
        const uint64_t cont =
            Mask(_mm256_cmpgt_epi8(k.xc0, b0)) | uint64_t{Mask(_mm256_cmpgt_epi8(k.xc0, b1))} << 32;
        const uint64_t lead = (Mask(b0) | uint64_t{Mask(b1)} << 32) & ~cont;
        if ((lead & ~plain) != 0 || carry_low != 0 || cont != ((lead << 1) | (lead << 2) | carry))
          break;
        const __m256i n10 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i n11 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
        const UnitBytes units0 = DecodeOnlyThree(
            b0, n10, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)), k);
        o += StoreKeptBytes(units0.low, units0.high, ~static_cast<uint32_t>(cont), out + o);
        const UnitBytes units1 = DecodeOnlyThree(
            b1, n11, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 34)), k);
        o += StoreKeptBytes(units1.low, units1.high, ~static_cast<uint32_t>(cont >> 32), out + o);
        carry = static_cast<uint32_t>((lead >> 63) | (lead >> 62));
        const auto lead0 = static_cast<uint32_t>(lead);
        last_lead = static_cast<uint32_t>(lead >> 32);
        cut_units = 1;
        i += 64;
        if (((lead0 & (lead0 - 1)) | (last_lead & (last_lead - 1))) == 0) {
          few_leads = true;
          break;
        }
      }
      if (few_leads || n - i < 66) break;
      const auto* p = s + i;
      const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      const __m256i n10 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
      const __m256i n11 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
      const __m256i three0 = _mm256_cmpgt_epi8(b0, k.xdf);  // E0..FF, and ASCII
      const __m256i three1 = _mm256_cmpgt_epi8(b1, k.xdf);
      const uint64_t high = Mask(b0) | uint64_t{Mask(b1)} << 32;
      const uint64_t cont =
          Mask(_mm256_cmpgt_epi8(k.xc0, b0)) | uint64_t{Mask(_mm256_cmpgt_epi8(k.xc0, b1))} << 32;
      const uint64_t lead = high & ~cont;
      const uint64_t lead3_up = (Mask(three0) | uint64_t{Mask(three1)} << 32) & high;
      const __m256i errors =
          _mm256_or_si256(RangeErrorBytes(b0, n10, k.lead_high, k.lead_low, k.next_high, k.x0f),
                          RangeErrorBytes(b1, n11, k.lead_high, k.lead_low, k.next_high, k.x0f));
      if (!_mm256_testz_si256(errors, errors) || carry_low != 0 ||
          cont != ((lead << 1) | (lead3_up << 2) | carry)) {
        break;
      }
      const UnitBytes units0 = DecodeThree(
          b0, n10, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)), three0, k);
      o += StoreKeptBytes(units0.low, units0.high, ~static_cast<uint32_t>(cont), out + o);
      const UnitBytes units1 = DecodeThree(
          b1, n11, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 34)), three1, k);
      o += StoreKeptBytes(units1.low, units1.high, ~static_cast<uint32_t>(cont >> 32), out + o);
      carry = static_cast<uint32_t>((lead >> 63) | (lead3_up >> 62));
      const auto lead0 = static_cast<uint32_t>(lead);
      last_lead = static_cast<uint32_t>(lead >> 32);
      cut_units = 1;
      i += 64;
      // Back to the faster blocks when these would have been taken there.
      if (((lead0 & (lead0 - 1)) | (last_lead & (last_lead - 1))) == 0) {
        few_leads = true;
        break;
      }
    }
    if (few_leads) continue;
    // The rest: a block the loop above refused (four-byte forms, malformed
    // input), or the last blocks.
    while (n - i >= 34) {
      const auto* p = s + i;
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i n1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
      const uint32_t high = Mask(b);
      const uint32_t cont = Mask(_mm256_cmpgt_epi8(k.xc0, b));
      const uint32_t lead = high & ~cont;
      const __m256i three = _mm256_cmpgt_epi8(b, k.xdf);  // E0..FF, and ASCII
      const uint32_t lead3_up = Mask(three) & high;
      const __m256i errors = RangeErrorBytes(b, n1, k.lead_high, k.lead_low, k.next_high, k.x0f);
      if (_mm256_testz_si256(errors, errors) && carry_low == 0 &&
          cont == ((lead << 1) | (lead3_up << 2) | carry)) {
        const UnitBytes units = DecodeThree(
            b, n1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)), three, k);
        o += StoreKeptBytes(units.low, units.high, ~cont, out + o);
        carry = (lead >> 31) | (lead3_up >> 30);
        last_lead = lead;
        cut_units = 1;
        i += 32;
        break;
      }
      // Four-byte forms, or malformed input.
      const uint32_t lead4_up = Mask(_mm256_cmpgt_epi8(b, k.xef)) & high;
      const __m256i bad = RangeErrorBytes(b, n1, Broadcast16(kLeadHigh), Broadcast16(kLeadLow),
                                          Broadcast16(kNextHigh), k.x0f);
      if (!_mm256_testz_si256(bad, bad) ||
          cont != ((lead << 1) | (lead3_up << 2) | (lead4_up << 3) | carry)) {
        malformed = true;
        break;
      }
      // The low surrogate goes at the byte after the lead.
      const uint32_t low = (lead4_up << 1) | carry_low;
      const uint32_t keep = ~cont | low;
      o += StoreKept(DecodeSixteen(p, low), keep & 0xFFFF, out + o);
      o += StoreKept(DecodeSixteen(p + 16, low >> 16), keep >> 16, out + o);
      carry = (lead >> 31) | (lead3_up >> 30) | (lead4_up >> 29);
      carry_low = lead4_up >> 31;
      last_lead = lead;
      if (carry != 0) {
        // A four-byte form cut at the end also wrote its low surrogate when
        // that fell inside the block.
        const unsigned last = 31 - static_cast<unsigned>(__builtin_clz(lead));
        cut_units = ((lead4_up >> last) & 1) != 0 && last < 31 ? 2 : 1;
      }
      i += 32;
      break;
    }
  }
  if (carry != 0) {
    // Back to the cut sequence's lead, the last one (there is one when
    // carry is not zero).
    i -= 1 + static_cast<size_t>(__builtin_clz(last_lead));
    o -= cut_units;
  }
  *i_io = i;
  *o_io = o;
}

namespace {

// Vector constants read from memory through a pointer the compiler cannot
// see through: as the operand of the instruction that uses it a constant
// costs nothing, where the compiler otherwise builds each from an immediate
// (three instructions), inside the loop when registers run short.
constexpr uint16_t kSplatValues[] = {0x3F, 0x80, 0x3F00, 0x80E0};
constexpr size_t kSplatCount = sizeof(kSplatValues) / sizeof(kSplatValues[0]);

struct SplatTable {
  alignas(32) uint16_t lanes[kSplatCount][16];
  constexpr SplatTable() : lanes() {
    for (size_t k = 0; k < kSplatCount; ++k) {
      for (auto& lane : lanes[k]) lane = kSplatValues[k];
    }
  }
};
inline constexpr SplatTable kSplats;

template <uint16_t kValue>
constexpr size_t SplatIndex() {
  for (size_t k = 0; k < kSplatCount; ++k) {
    if (kSplatValues[k] == kValue) return k;
  }
  return kSplatCount;
}

class Splats {
 public:
  Splats() : table_(&kSplats) { asm("" : "+r"(table_)); }
  template <uint16_t kValue>
  VISTRAMA_AVX2_TARGET __m256i Get() const {
    static_assert(SplatIndex<kValue>() < kSplatCount, "add the value to kSplatValues");
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(table_->lanes[SplatIndex<kValue>()]));
  }

 private:
  const SplatTable* table_;
};

// Shuffles of two 16-byte lanes of four 32-bit slots each (lead, middle,
// last byte, unused), one per 8-bit index with a bit per slot (the low four
// for the lower lane): the lead alone where the bit is clear, all three
// where it is set, gathered to the front of the lane.
struct SlotPairTable {
  alignas(32) uint8_t control[256][32];
  constexpr SlotPairTable() : control() {
    for (int index = 0; index < 256; ++index) {
      for (int lane = 0; lane < 2; ++lane) {
        int out = 0;
        for (int slot = 0; slot < 4; ++slot) {
          const bool three = ((index >> (4 * lane + slot)) & 1) != 0;
          for (int byte = 0; byte < (three ? 3 : 1); ++byte) {
            control[index][16 * lane + out++] = static_cast<uint8_t>(4 * slot + byte);
          }
        }
        while (out < 16) control[index][16 * lane + out++] = 0x80;
      }
    }
  }
};
inline constexpr SlotPairTable kPackSlotPairs;

VISTRAMA_AVX2_TARGET inline __m256i SlotPairRow(uint32_t index) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(kPackSlotPairs.control[index]));
}

// A bit per 16-bit lane of `lanes` (all ones or all zeros): movemask gives
// two, and pext, which would drop one, takes tens of cycles on some AMD
// processors.
VISTRAMA_AVX2_TARGET inline uint32_t LaneBits(__m256i lanes) {
  return static_cast<uint32_t>(_mm_movemask_epi8(
      _mm_packs_epi16(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1))));
}

// 16 units of ASCII and three-byte forms (no surrogates): a three-byte unit
// becomes 1110xxxx 10yyyyyy 10zzzzzz in its 32-bit slot, an ASCII unit
// itself, and one table row per two groups of four slots packs them.
// `ascii` has a bit per ASCII unit. Returns the bytes written.
VISTRAMA_AVX2_TARGET inline size_t EncodeAsciiThree(const Splats& k, __m256i v, __m256i ascii_lanes,
                                                    uint32_t ascii, char* out) {
  const __m256i lead_middle =
      _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(v, 12),
                                      _mm256_and_si256(_mm256_slli_epi16(v, 2), k.Get<0x3F00>())),
                      k.Get<0x80E0>());
  const __m256i first = _mm256_blendv_epi8(lead_middle, v, ascii_lanes);
  const __m256i last = _mm256_or_si256(_mm256_and_si256(v, k.Get<0x3F>()), k.Get<0x80>());
  // Units 0-3 and 8-11, then 4-7 and 12-15.
  const uint32_t three = ~ascii & 0xFFFF;
  const __m256i a = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(first, last),
                                        SlotPairRow((three & 0x0F) | ((three >> 4) & 0xF0)));
  const __m256i b = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(first, last),
                                        SlotPairRow(((three >> 4) & 0x0F) | ((three >> 8) & 0xF0)));
  // Each group of four units takes four bytes and two per three-byte unit.
  const auto three_bits = [three](uint32_t units) {
    return static_cast<size_t>(__builtin_popcount(three & units));
  };
  StoreGroups(a, b, out, 4 + 2 * three_bits(0xF), 8 + 2 * three_bits(0xFF),
              12 + 2 * three_bits(0xFFF));
  return 16 + 2 * three_bits(0xFFFF);
}

// The two-byte form of each unit below 800, lead byte first in memory.
struct TwoByteTable {
  uint16_t form[0x800];
  constexpr TwoByteTable() : form() {
    for (int unit = 0; unit < 0x800; ++unit) {
      form[unit] = static_cast<uint16_t>((0xC0 | (unit >> 6)) | (0x80 | (unit & 0x3F)) << 8);
    }
  }
};
inline constexpr TwoByteTable kTwoBytes;

// ASCII text 32 units a window (see EncodeUtf16Avx2), while at least 64
// units and 66 bytes of room are left. Stops at a window with more than one
// non-ASCII unit or a surrogate. Not inlined, as EncodeBlocks: each loop
// keeps its own registers and code layout, which both measurably need.
__attribute__((noinline)) VISTRAMA_AVX2_TARGET void EncodeWindows(const char16* s, size_t n,
                                                                  size_t* i_io, char* out,
                                                                  size_t* o_io, size_t capacity) {
  // A window reads up to 32 units after itself (the units after a single
  // non-ASCII unit) and writes up to 66 bytes.
  constexpr size_t kWindowRead = 64;
  constexpr size_t kWindowRoom = 66;
  size_t i = *i_io;
  size_t o = *o_io;
  if (n - i < kWindowRead || capacity - o < kWindowRoom) return;
  // Each window takes 32 units and writes at most 34 bytes.
  size_t windows = std::min((n - i - kWindowRead) / 32, (capacity - o - kWindowRoom) / 34) + 1;
  const __m256i xff = _mm256_set1_epi16(0xFF);
  for (; windows != 0; --windows) {
    // Units above FF become FF (the pack saturates as if signed), so that
    // non-ASCII is the sign of the byte.
    const __m256i bytes = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(
            _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), xff),
            _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16)),
                             xff)),
        0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), bytes);
    const uint32_t non_ascii = Mask(bytes);
    if (non_ascii == 0) {
      i += 32;
      o += 32;
      continue;
    }
    if ((non_ascii & (non_ascii - 1)) != 0) break;
    const unsigned at = static_cast<unsigned>(_tzcnt_u32(non_ascii));
    const uint32_t u = s[i + at];
    uint32_t unit_bytes;
    size_t length;
    if (u < 0x800) {
      unit_bytes = kTwoBytes.form[u];
      length = 2;
    } else {
      if ((u & 0xF800) == 0xD800) break;
      unit_bytes = (0xE0 | (u >> 12)) | (0x80 | ((u >> 6) & 0x3F)) << 8 | (0x80 | (u & 0x3F)) << 16;
      length = 3;
    }
    std::memcpy(out + o + at, &unit_bytes, 4);
    // The rest of the window is ASCII, read again after the unit; what the
    // store takes past the window is scratch (the next window's bytes).
    const __m256i rest =
        _mm256_packus_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + at + 1)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + at + 17)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o + at + length),
                        _mm256_permute4x64_epi64(rest, 0xD8));
    i += 32;
    o += 31 + length;
  }
  *i_io = i;
  *o_io = o;
}

// Text of any kind 16 units a block (32 of ASCII), until two ASCII blocks in
// a row. False at a block with a lone surrogate.
__attribute__((noinline)) VISTRAMA_AVX2_TARGET bool EncodeBlocks(const char16* s, size_t n,
                                                                 size_t* i_io, char* out,
                                                                 size_t* o_io, size_t capacity) {
  const Splats k;
  size_t i = *i_io;
  size_t o = *o_io;
  const __m256i x3f = _mm256_set1_epi16(0x3F);
  const __m256i x80 = _mm256_set1_epi16(0x80);
  // A block writes at most 52 bytes: three stores of up to 12 bytes and one
  // of 16.
  static_assert(kEncodeRoom >= 52);
  bool after_ascii = false;
  for (size_t steps = 0;; --steps) {
    if (steps == 0) {
      // Each step takes at most 32 units and writes at most 52 bytes: how
      // many surely fit is counted again when they are used up.
      if (n - i < 16 || capacity - o < kEncodeRoom) break;
      steps = std::min((n - i - 16) / 32, (capacity - o - kEncodeRoom) / 52) + 1;
    }
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i non_ascii = _mm256_set1_epi16(static_cast<short>(0xFF80));
    // The vector test settles the branch sooner than a mask would, which
    // matters where ASCII blocks come and go irregularly (accented text).
    if (_mm256_testz_si256(v, non_ascii)) {
      if (after_ascii) break;  // Back to the windows.
      after_ascii = true;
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
    after_ascii = false;
    const __m256i ascii_lanes =
        _mm256_cmpeq_epi16(_mm256_and_si256(v, non_ascii), _mm256_setzero_si256());
    const uint32_t ascii = Mask(ascii_lanes);
    const __m256i top5 = _mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xF800)));
    const __m256i two_lanes = _mm256_cmpeq_epi16(top5, _mm256_setzero_si256());  // Below 800.
    const uint32_t two = Mask(two_lanes);
    if (two == 0xFFFFFFFFu) {
      // Below 800 only: each unit as its lead and last byte, the last
      // dropped for ASCII.
      const __m256i first = _mm256_blendv_epi8(
          _mm256_or_si256(_mm256_srli_epi16(v, 6), _mm256_set1_epi16(0xC0)), v, ascii_lanes);
      const __m256i pairs = _mm256_or_si256(
          first, _mm256_slli_epi16(_mm256_or_si256(_mm256_and_si256(v, x3f), x80), 8));
      const uint32_t ascii_units = LaneBits(ascii_lanes);
      const unsigned a0 = ascii_units & 0xFF, a1 = ascii_units >> 8;
      const __m256i packed = _mm256_shuffle_epi8(pairs, Rows(kPackPairs, a0, a1));
      const size_t first_length = 16 - static_cast<size_t>(_mm_popcnt_u32(a0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm256_castsi256_si128(packed));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + first_length),
                       _mm256_extracti128_si256(packed, 1));
      i += 16;
      o += first_length + 16 - static_cast<size_t>(_mm_popcnt_u32(a1));
      continue;
    }
    const __m256i surrogate_lanes =
        _mm256_cmpeq_epi16(top5, _mm256_set1_epi16(static_cast<short>(0xD800)));
    const uint32_t surrogate = Mask(surrogate_lanes);
    if ((surrogate | (two & ~ascii)) == 0) {
      o += EncodeAsciiThree(k, v, ascii_lanes, LaneBits(ascii_lanes), out + o);
      i += 16;
      continue;
    }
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
    uint32_t code = (~ascii & 0x55555555u) | (~two & 0xAAAAAAAAu);
    size_t units = 16;
    if (surrogate != 0) {
      const __m256i high_lanes =
          _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xFC00))),
                             _mm256_set1_epi16(static_cast<short>(0xD800)));
      const uint32_t high = Mask(high_lanes);
      // A pair that runs past the block is left to the next one.
      units = (high >> 31) != 0 ? 15 : 16;
      const uint32_t inside = units == 16 ? 0xFFFFFFFFu : 0x3FFFFFFFu;
      if (((high & inside) << 2) != (surrogate & ~high & inside)) {
        *i_io = i;
        *o_io = o;
        return false;
      }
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
  return true;
}

}  // namespace

// ASCII text goes 32 units a window: the units packed to bytes are stored
// whole, and a window with a single non-ASCII unit (an accented letter or a
// dash in ASCII text) writes that unit's bytes over its place and the units
// after it, read again, after them. Every step reads at a fixed distance, so
// that the next loads never wait for this step's work. Other windows turn to
// 16-unit blocks until two blocks in a row are ASCII.
VISTRAMA_AVX2_TARGET void EncodeUtf16Avx2(const char16* s, size_t n, size_t* i_io, char* out,
                                          size_t* o_io, size_t capacity) {
  for (;;) {
    EncodeWindows(s, n, i_io, out, o_io, capacity);
    const size_t before = *i_io;
    if (!EncodeBlocks(s, n, i_io, out, o_io, capacity) || *i_io == before) return;
  }
}

}  // namespace utf_kernels
}  // namespace tesselo

#endif  // VISTRAMA_UTF_X86_KERNELS
