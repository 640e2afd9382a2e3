// Conversions that never fail, for text that must be shown or written
// whatever it holds: what is malformed becomes U+FFFD. Any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_UTF_LOSSY_H_
#define VISTRAMA_CORE_FOUNDATION_UTF_LOSSY_H_

#include <cstddef>
#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

// UTF-8 to UTF-16. Each malformed sequence (a stray byte, a cut-off or
// overlong form, a surrogate or a value past U+10FFFF, with the continuation
// bytes read along with its lead) becomes one U+FFFD.
string16 Utf8ToUtf16Lossy(const char* data, size_t length);
string16 Utf8ToUtf16Lossy(const std::string& utf8);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_UTF_LOSSY_H_
