#ifndef VISTRAMA_CORE_FOUNDATION_REPLACE_ALL_H_
#define VISTRAMA_CORE_FOUNDATION_REPLACE_ALL_H_

#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

// Replaces, in place and from left to right, every occurrence of `search` in
// *text by `replacement`. The search resumes after the inserted replacement,
// which is never searched again. An empty `search` changes nothing.
void ReplaceAll(string16* text, const string16& search, const string16& replacement);
void ReplaceAll(std::string* text, const std::string& search, const std::string& replacement);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_REPLACE_ALL_H_
