// The locale the engine reports to its services and uses for localized pages.
#ifndef VISTRAMA_CORE_FOUNDATION_LOCALE_H_
#define VISTRAMA_CORE_FOUNDATION_LOCALE_H_

#include "core/foundation/string16.h"

namespace tesselo {

// The locale of a system locale identifier: the language in lower case,
// then "-" and the second part in upper case when there is one ("en_US" ->
// "en-US", "zh-Hant_TW" -> "zh-HANT", "de" -> "de"). Empty, "C" (any case)
// or unusual identifiers give "en-US". Any thread.
string16 ParseLocaleIdentifier(const string16& identifier);

// ParseLocaleIdentifier of the user's locale identifier (GetLocaleIdentifier).
string16 ParseSystemLocale();

// ParseSystemLocale, computed on the first call and returned unchanged for
// the rest of the process. Any thread.
const string16& DetectLocale();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_LOCALE_H_
