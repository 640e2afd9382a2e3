// Look-up tables the byte-shuffle kernels of the UTF conversions share (see
// utf_kernels.h). Not for engine code.
#ifndef VISTRAMA_CORE_FOUNDATION_UTF_TABLES_H_
#define VISTRAMA_CORE_FOUNDATION_UTF_TABLES_H_

#include <cstdint>

namespace tesselo {
namespace utf_kernels {

// Byte shuffles, one per 8-bit index, that gather to the front of a 16-byte
// lane the bytes `keep(index, byte)` picks, in order; the rest become zero.
struct ShuffleTable {
  alignas(16) uint8_t control[256][16];
  constexpr explicit ShuffleTable(bool (*keep)(int index, int byte)) : control() {
    for (int index = 0; index < 256; ++index) {
      int out = 0;
      for (int byte = 0; byte < 16; ++byte) {
        if (keep(index, byte)) control[index][out++] = static_cast<uint8_t>(byte);
      }
      while (out < 16) control[index][out++] = 0x80;
    }
  }
};

// The 16-bit lanes whose bits are set in the index.
constexpr bool KeepUnit(int mask, int byte) { return ((mask >> (byte / 2)) & 1) != 0; }
inline constexpr ShuffleTable kPackUnits(KeepUnit);

// Pairs of bytes, the second of each dropped where the index has its bit set.
constexpr bool KeepPairByte(int ascii, int byte) {
  return byte % 2 == 0 || ((ascii >> (byte / 2)) & 1) == 0;
}
inline constexpr ShuffleTable kPackPairs(KeepPairByte);

// Four 32-bit slots (lead, middle, last byte, unused) by a code of two bits
// per slot: 00 the lead alone, 01 the lead and the last byte, 11 all three.
constexpr bool KeepSlotByte(int code, int byte) {
  const int bits = (code >> (2 * (byte / 4))) & 3;
  switch (byte % 4) {
    case 0:
      return true;
    case 1:
      return (bits & 2) != 0;
    case 2:
      return (bits & 1) != 0;
    default:
      return false;
  }
}
inline constexpr ShuffleTable kPackSlots(KeepSlotByte);

// Range errors of a lead and the byte after it, as bits that all three
// look-ups (lead's high nibble, lead's low nibble, next byte's high nibble)
// must share: C0/C1 leads, E0 80..9F, ED A0..BF, F0 80..8F, F4 90..BF, F5..FF.
constexpr uint8_t kOverlong2 = 0x01, kOverlong3 = 0x02, kSurrogate = 0x04, kOverlong4 = 0x08,
                  kTooLarge = 0x10, kBadLead = 0x20;
constexpr uint8_t kAnyNext = kOverlong2 | kBadLead;
alignas(16) inline constexpr uint8_t kLeadHigh[16] = {0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      kOverlong2,
                                                      0,
                                                      kOverlong3 | kSurrogate,
                                                      kOverlong4 | kTooLarge | kBadLead};
alignas(16) inline constexpr uint8_t kLeadLow[16] = {kOverlong2 | kOverlong3 | kOverlong4,
                                                     kOverlong2,
                                                     0,
                                                     0,
                                                     kTooLarge,
                                                     kBadLead,
                                                     kBadLead,
                                                     kBadLead,
                                                     kBadLead,
                                                     kBadLead,
                                                     kBadLead,
                                                     kBadLead,
                                                     kBadLead,
                                                     kSurrogate | kBadLead,
                                                     kBadLead,
                                                     kBadLead};
alignas(16) inline constexpr uint8_t kNextHigh[16] = {kAnyNext,
                                                      kAnyNext,
                                                      kAnyNext,
                                                      kAnyNext,
                                                      kAnyNext,
                                                      kAnyNext,
                                                      kAnyNext,
                                                      kAnyNext,
                                                      kAnyNext | kOverlong3 | kOverlong4,  // 80..8F
                                                      kAnyNext | kOverlong3 | kTooLarge,   // 90..9F
                                                      kAnyNext | kSurrogate | kTooLarge,   // A0..AF
                                                      kAnyNext | kSurrogate | kTooLarge,   // B0..BF
                                                      kAnyNext,
                                                      kAnyNext,
                                                      kAnyNext,
                                                      kAnyNext};

}  // namespace utf_kernels
}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_UTF_TABLES_H_
