// SHA-256 digests and HMAC-SHA256 message codes written as lower-case hex.
// Stateless; any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_DIGEST_H_
#define VISTRAMA_CORE_FOUNDATION_DIGEST_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/foundation/secure_string.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Two lower-case hex digits per byte, high nibble first.
string16 HexEncode(const std::vector<unsigned char>& bytes);

// SHA-256 of the UTF-8 form of `text`, as 64 hex digits. Text that is not
// well-formed UTF-16 is hashed as the empty text. Every copy of the text
// made on the way is wiped, so `text` may be a secret.
string16 Sha256Hex(String16View text);

// The same, for a digest that is itself a secret (a password's hash), in a
// buffer that is wiped when freed.
SecureString16 SecureSha256Hex(String16View text);

// The first `length` digits of Sha256Hex(text); all 64 when `length` is larger.
string16 Sha256HexPrefix(const string16& text, size_t length);

// HMAC-SHA256 keyed with the UTF-8 form of `key` over the bytes of `message`
// as they are, as 64 hex digits. An empty key is a valid (if useless) key.
string16 HmacSha256Hex(const string16& key, const std::string& message);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_DIGEST_H_
