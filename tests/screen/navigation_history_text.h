// A history as text, for the history and feed controller tests.
#ifndef VISTRAMA_TESTS_SCREEN_NAVIGATION_HISTORY_TEXT_H_
#define VISTRAMA_TESTS_SCREEN_NAVIGATION_HISTORY_TEXT_H_

#include <string>

#include "core/foundation/utf.h"
#include "core/ui/screen/navigation_history.h"

namespace tesselo {
namespace testing_support {

// The URLs in order, the current one in brackets: "a [b] c".
inline std::string DescribeHistory(const NavigationHistory& history) {
  std::string text;
  for (size_t i = 0; i < history.size(); ++i) {
    const std::string url = Utf16ToUtf8(history.entry(i).url);
    if (!text.empty()) text += " ";
    text += i == history.current() ? "[" + url + "]" : url;
  }
  return text;
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SCREEN_NAVIGATION_HISTORY_TEXT_H_
