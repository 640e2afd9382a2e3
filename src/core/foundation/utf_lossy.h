// Conversions that never fail, for text that must be shown or written
// whatever it holds: what is malformed becomes U+FFFD. Any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_UTF_LOSSY_H_
#define VISTRAMA_CORE_FOUNDATION_UTF_LOSSY_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

// UTF-8 to UTF-16. Each malformed sequence (a stray byte, a cut-off or
// overlong form, a surrogate or a value past U+10FFFF, with the continuation
// bytes read along with its lead) becomes one U+FFFD. With `unit_offsets`,
// it is replaced by the byte offset of the sequence that gave each unit (both
// units of a pair have the same), followed by `length`.
string16 Utf8ToUtf16Lossy(const char* data, size_t length,
                          std::vector<size_t>* unit_offsets = nullptr);
string16 Utf8ToUtf16Lossy(const std::string& utf8);

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8Lossy(const string16& utf16);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_UTF_LOSSY_H_
