#include "core/foundation/digest.h"

#include <cryptopp/cryptlib.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

// The digest helpers cannot fail for any input; a Crypto++ exception would be a
// library fault and gives the empty text rather than escaping.
string16 Sha256OfBytes(const std::string& bytes) {
  try {
    std::vector<unsigned char> digest(CryptoPP::SHA256::DIGESTSIZE);
    CryptoPP::SHA256 hash;
    hash.Update(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    hash.Final(digest.data());
    return HexEncode(digest);
  } catch (const CryptoPP::Exception&) {
    return string16();
  }
}

}  // namespace

string16 HexEncode(const std::vector<unsigned char>& bytes) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  string16 out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

string16 Sha256Hex(const string16& text) { return Sha256OfBytes(tesselo::Utf16ToUtf8(text)); }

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
