#include "core/foundation/base64.h"

#include <array>
#include <cstdint>

namespace tesselo {
namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Marks a byte outside the alphabet, the pad character included.
constexpr uint8_t kNotInAlphabet = 65;

constexpr std::array<uint8_t, 256> MakeDecodingTable() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = kNotInAlphabet;
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
  return table;
}

constexpr std::array<uint8_t, 256> kDecodingTable = MakeDecodingTable();

// Walks the text; bytes outside the alphabet are skipped by FindNext.
class Base64Reader {
 public:
  Base64Reader(const std::string& text, char pad) : text_(text), pad_(pad) {}

  // The value of the next alphabet character, or false when none is left.
  bool FindNext(uint8_t* value) {
    while (pos_ < text_.size()) {
      const uint8_t v = kDecodingTable[static_cast<unsigned char>(text_[pos_++])];
      if (v != kNotInAlphabet) {
        *value = v;
        return true;
      }
    }
    return false;
  }

  // True when the group must end here: the text is over, or the byte right
  // after the last character is the pad.
  bool AtGroupEnd() const { return pos_ >= text_.size() || text_[pos_] == pad_; }

 private:
  const std::string& text_;
  const char pad_;
  size_t pos_ = 0;
};

}  // namespace

std::string Base64Encode(const unsigned char* data, size_t length, char pad) {
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  for (size_t i = 0; i < length; i += 3) {
    const size_t left = length - i;
    const unsigned b0 = data[i];
    const unsigned b1 = left > 1 ? data[i + 1] : 0;
    const unsigned b2 = left > 2 ? data[i + 2] : 0;
    out.push_back(kBase64Alphabet[b0 >> 2]);
    out.push_back(kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    out.push_back(left > 1 ? kBase64Alphabet[((b1 & 15) << 2) | (b2 >> 6)] : pad);
    out.push_back(left > 2 ? kBase64Alphabet[b2 & 63] : pad);
  }
  return out;
}

std::string Base64Decode(const std::string& text, char pad) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  Base64Reader reader(text, pad);
  for (;;) {
    uint8_t a, b, c, d;
    if (!reader.FindNext(&a) || !reader.FindNext(&b)) break;
    out.push_back(static_cast<char>((a << 2) | (b >> 4)));
    if (reader.AtGroupEnd() || !reader.FindNext(&c)) break;
    out.push_back(static_cast<char>(((b & 15) << 4) | (c >> 2)));
    if (reader.AtGroupEnd() || !reader.FindNext(&d)) break;
    out.push_back(static_cast<char>(((c & 3) << 6) | d));
  }
  return out;
}

}  // namespace tesselo
