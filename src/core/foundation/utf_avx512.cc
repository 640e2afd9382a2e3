// The AVX-512 kernel of UTF-8 to UTF-16 (see utf_kernels.h for the contract),
// for processors with VBMI and VBMI2. It takes 64-byte blocks of ASCII, two-
// and three-byte forms; a block with a four-byte form goes to the AVX2 kernel
// (every such processor has AVX2), one block at a time. These processors
// encode UTF-16 with the AVX2 kernel.
#include "core/foundation/utf_kernels.h"

#if defined(VISTRAMA_UTF_X86_KERNELS)

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

namespace tesselo {
namespace utf_kernels {

// GCC 12 warns about the deliberately undefined vectors inside its AVX-512
// intrinsics.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define VISTRAMA_AVX512_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

namespace {

// Picks the bits of `mask` from `a` and the others from `b`.
VISTRAMA_AVX512_TARGET inline __m512i SelectBits(__m512i mask, __m512i a, __m512i b) {
  return _mm512_ternarylogic_epi32(mask, a, b, 0xCA);
}

// Index vectors that interleave 64 low bytes (first operand) with 64 high
// bytes (second operand) into units 0 to 31 and 32 to 63.
struct InterleaveIndex {
  alignas(64) uint8_t first[64];
  alignas(64) uint8_t second[64];
  constexpr InterleaveIndex() : first(), second() {
    for (int k = 0; k < 32; ++k) {
      first[2 * k] = static_cast<uint8_t>(k);
      first[2 * k + 1] = static_cast<uint8_t>(64 + k);
      second[2 * k] = static_cast<uint8_t>(32 + k);
      second[2 * k + 1] = static_cast<uint8_t>(96 + k);
    }
  }
};
constexpr InterleaveIndex kInterleave;

// 64 bytes `b` (with the byte after each in `next`) of ASCII and two-byte
// forms whose leads are marked in `lead`: writes the units of the positions
// in `keep` at `out`, 64 units wide. The low and high bytes of the units are
// built in byte lanes, packed, and only then interleaved, which takes fewer
// vector operations than widening first. Returns the units written.
VISTRAMA_AVX512_TARGET inline size_t DecodeTwoByteBlock(__m512i b, __m512i next, uint64_t lead,
                                                        uint64_t keep, char16* out) {
  // 110xxxyy 10zzzzzz -> low byte yyzzzzzz, high byte 00000xxx. The 16-bit
  // shifts move bits across bytes, but the kept bits come from each byte's
  // own bits.
  const __m512i low2 =
      SelectBits(_mm512_set1_epi8(static_cast<char>(0xC0)), _mm512_slli_epi16(b, 6), next);
  const __m512i high2 = _mm512_and_si512(_mm512_srli_epi16(b, 2), _mm512_set1_epi8(0x07));
  const __m512i low = _mm512_maskz_compress_epi8(keep, _mm512_mask_blend_epi8(lead, b, low2));
  const __m512i high = _mm512_maskz_compress_epi8(keep, _mm512_maskz_mov_epi8(lead, high2));
  const __m512i first = _mm512_load_si512(kInterleave.first);
  const __m512i second = _mm512_load_si512(kInterleave.second);
  _mm512_storeu_si512(out, _mm512_permutex2var_epi8(low, first, high));
  _mm512_storeu_si512(out + 32, _mm512_permutex2var_epi8(low, second, high));
  return static_cast<size_t>(__builtin_popcountll(keep));
}

// The same for blocks that also hold three-byte forms, marked in `lead3`
// (a subset of `lead`); `next2` holds the second byte after each.
VISTRAMA_AVX512_TARGET inline size_t DecodeThreeByteHalf(__m256i cur8, __m256i next8,
                                                         __m256i next2_8, uint32_t lead,
                                                         uint32_t lead3, uint32_t keep,
                                                         char16* out) {
  const __m512i cur = _mm512_cvtepu8_epi16(cur8);
  const __m512i next = _mm512_cvtepu8_epi16(next8);
  const __m512i next2 = _mm512_cvtepu8_epi16(next2_8);
  const __m512i two = SelectBits(_mm512_set1_epi16(0x07C0), _mm512_slli_epi16(cur, 6), next);
  // 1110xxxx 10yyyyyy 10zzzzzz -> xxxxyyyyyyzzzzzz; the shift by 12 drops
  // the lead's marker bits.
  const __m512i three =
      _mm512_or_si512(_mm512_slli_epi16(cur, 12),
                      SelectBits(_mm512_set1_epi16(0x0FC0), _mm512_slli_epi16(next, 6), next2));
  const __m512i units =
      _mm512_mask_blend_epi16(lead3, _mm512_mask_blend_epi16(lead, cur, two), three);
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(keep, units));
  return static_cast<size_t>(__builtin_popcount(keep));
}

// Takes 64-byte blocks of ASCII, two- and three-byte forms from s[*i],
// writing at out[*o]; stops at the first block it cannot take whole (four-
// byte forms, anything malformed) or when fewer than 66 bytes are left. The
// step is always 64 bytes, so that the next load never waits for this
// block's data: a form that starts in a block's last two bytes is decoded
// with the bytes after the block, and `carry` makes the next block check
// those as continuation bytes.
VISTRAMA_AVX512_TARGET void DecodeBlocks(const unsigned char* s, size_t n, size_t* i_io,
                                         char16* out, size_t* o_io) {
  size_t i = *i_io;
  size_t o = *o_io;
  uint64_t carry = 0;       // Continuation bytes expected at the block start.
  size_t carried_lead = 0;  // How far before the block start their lead is.
  const __m512i c0 = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i c2 = _mm512_set1_epi8(static_cast<char>(0xC2));
  const __m512i x1e = _mm512_set1_epi8(0x1E);
  const __m512i e0 = _mm512_set1_epi8(static_cast<char>(0xE0));
  const __m512i ed = _mm512_set1_epi8(static_cast<char>(0xED));
  const __m512i x10 = _mm512_set1_epi8(0x10);
  const __m512i a0 = _mm512_set1_epi8(static_cast<char>(0xA0));
  const __m512i x9f = _mm512_set1_epi8(static_cast<char>(0x9F));
  // Units written never exceed bytes read, so 64 units at out[o] stay
  // within the n units of `out` while 66 bytes are left.
  while (n - i >= 66) {
    const __m512i b = _mm512_loadu_si512(s + i);
    const __mmask64 high = _mm512_movepi8_mask(b);
    if (high == 0 && carry == 0) {
      _mm512_storeu_si512(out + o, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b)));
      _mm512_storeu_si512(out + o + 32, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(b, 1)));
      i += 64;
      o += 64;
      continue;
    }
    // Leads C2 to DF and continuation bytes 80 to BF (below C0 as signed).
    const __mmask64 lead2 = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b, c2), x1e);
    const __mmask64 cont = _mm512_cmplt_epi8_mask(b, c0);
    // Every continuation byte belongs to exactly the lead before it, and
    // every lead is followed by its continuation bytes (those past the block
    // are checked by the next block or below).
    if (cont == ((lead2 << 1) | carry) && high == (lead2 | cont)) {
      const uint64_t keep = ~cont;
      o += DecodeTwoByteBlock(b, _mm512_loadu_si512(s + i + 1), lead2, keep, out + o);
      carry = lead2 >> 63;
      carried_lead = 1;
    } else {
      // Leads E0 to EF; any other byte of 80 and up (C0, C1, F0 to FF) is
      // refused.
      const __mmask64 lead3 = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b, e0), x10);
      const __mmask64 lead = lead2 | lead3;
      if (high != (lead | cont) || cont != ((lead << 1) | (lead3 << 2) | carry)) break;
      const __m512i next = _mm512_loadu_si512(s + i + 1);
      // No overlong forms after E0, no surrogate code points after ED.
      const __mmask64 bad_second =
          (_mm512_cmpeq_epi8_mask(b, e0) & _mm512_cmplt_epu8_mask(next, a0)) |
          (_mm512_cmpeq_epi8_mask(b, ed) & _mm512_cmpgt_epu8_mask(next, x9f));
      if (bad_second != 0) break;
      const uint64_t keep = ~cont;
      const __m512i next2 = _mm512_loadu_si512(s + i + 2);
      o += DecodeThreeByteHalf(_mm512_castsi512_si256(b), _mm512_castsi512_si256(next),
                               _mm512_castsi512_si256(next2), static_cast<uint32_t>(lead),
                               static_cast<uint32_t>(lead3), static_cast<uint32_t>(keep), out + o);
      o += DecodeThreeByteHalf(
          _mm512_extracti64x4_epi64(b, 1), _mm512_extracti64x4_epi64(next, 1),
          _mm512_extracti64x4_epi64(next2, 1), static_cast<uint32_t>(lead >> 32),
          static_cast<uint32_t>(lead3 >> 32), static_cast<uint32_t>(keep >> 32), out + o);
      carry = (lead >> 63) | (lead3 >> 62);
      carried_lead = (lead >> 63) != 0 ? 1 : 2;
    }
    i += 64;
  }
  if (carry != 0) {
    // The unit of the lead before the block start is already written. Keep
    // it when its continuation bytes follow; otherwise take it back for the
    // scalar stretch to judge.
    const size_t pending = carry == 1 ? 1 : 2;
    bool continued = true;
    for (size_t k = 0; k < pending; ++k) continued = continued && (s[i + k] & 0xC0) == 0x80;
    if (continued) {
      i += pending;
    } else {
      i -= carried_lead;
      --o;
    }
  }
  *i_io = i;
  *o_io = o;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt") && HasAvx2();
}

void DecodeUtf8Avx512(const unsigned char* s, size_t n, size_t* i, char16* out, size_t* o) {
  for (;;) {
    DecodeBlocks(s, n, i, out, o);
    // A block it refused, or the last blocks: the AVX2 kernel on the next
    // 256 bytes (where one four-byte form is, more tend to follow); no
    // progress there means malformed input or too little left.
    const size_t before = *i;
    DecodeUtf8Avx2(s, before + std::min<size_t>(n - before, 258), i, out, o);
    if (*i == before) return;
  }
}

}  // namespace utf_kernels
}  // namespace tesselo

#endif  // VISTRAMA_UTF_X86_KERNELS
