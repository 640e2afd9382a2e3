#include "core/foundation/digest.h"

#include <cryptopp/cryptlib.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

constexpr size_t kDigestBytes = CryptoPP::SHA256::DIGESTSIZE;
constexpr size_t kHexDigits = 2 * kDigestBytes;

void HexDigits(const unsigned char* bytes, size_t length, char16* out) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  for (size_t i = 0; i < length; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
}

// The hex digits of the SHA-256 of the UTF-8 form of `text`, as `Text`. The
// input may be a secret: its UTF-8 copy, the digest and the digits on the
// stack are wiped. The digest helpers cannot fail for any input; a Crypto++
// exception would be a library fault and gives the empty text rather than
// escaping.
template <typename Text>
Text Sha256HexOf(String16View text) {
  SecureString bytes;
  ConvertUtf16ToUtf8(text.data(), text.size(), &bytes);
  unsigned char digest[kDigestBytes];
  char16 digits[kHexDigits];
  Text hex;
  try {
    CryptoPP::SHA256 hash;
    hash.Update(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    hash.Final(digest);
    HexDigits(digest, kDigestBytes, digits);
    hex.assign(digits, kHexDigits);
  } catch (const CryptoPP::Exception&) {
    hex.clear();
  }
  SecureWipe(digest, sizeof(digest));
  SecureWipe(digits, sizeof(digits));
  return hex;
}

}  // namespace

string16 HexEncode(const std::vector<unsigned char>& bytes) {
  string16 out(bytes.size() * 2, u'0');
  HexDigits(bytes.data(), bytes.size(), out.data());
  return out;
}

string16 Sha256Hex(String16View text) { return Sha256HexOf<string16>(text); }

SecureString16 SecureSha256Hex(String16View text) { return Sha256HexOf<SecureString16>(text); }

string16 Sha256HexPrefix(const string16& text, size_t length) {
  string16 hex = Sha256Hex(text);
  if (length < hex.size()) hex.resize(length);
  return hex;
}

string16 HmacSha256Hex(const string16& key, const std::string& message) {
  const std::string key_bytes = tesselo::Utf16ToUtf8(key);
  try {
    std::vector<unsigned char> mac(CryptoPP::SHA256::DIGESTSIZE);
    CryptoPP::HMAC<CryptoPP::SHA256> hmac(reinterpret_cast<const CryptoPP::byte*>(key_bytes.data()),
                                          key_bytes.size());
    hmac.Update(reinterpret_cast<const CryptoPP::byte*>(message.data()), message.size());
    hmac.Final(mac.data());
    return HexEncode(mac);
  } catch (const CryptoPP::Exception&) {
    return string16();
  }
}

}  // namespace tesselo
