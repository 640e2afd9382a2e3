// The one line the wall prints when it refuses input from content: a link,
// a feed query.
#ifndef VISTRAMA_CORE_UI_SCREEN_REFUSAL_H_
#define VISTRAMA_CORE_UI_SCREEN_REFUSAL_H_

#include "core/foundation/string16.h"

namespace tesselo {

// "vistrama: <what> refused (<reason>): <text>" on stderr; the text cut to
// 80 units and shown as printable ASCII ("?" for anything else), so that
// hostile text cannot forge or flood lines. Any thread.
void PrintRefusal(const char* what, const char* reason, const string16& text);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_REFUSAL_H_
