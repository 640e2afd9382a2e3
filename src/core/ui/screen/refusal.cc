/*
 * Builds one bounded, printable line from a refused text and writes it to stderr.
 */
#include "core/ui/screen/refusal.h"

#include <cstdio>
#include <string>

namespace tesselo {

namespace {

constexpr size_t kShownLength = 80;

}  // namespace

void PrintRefusal(const char* what, const char* reason, const string16& text) {
  std::string shown;
  for (size_t i = 0; i < text.size() && i < kShownLength; ++i) {
    const char16 unit = text[i];
    shown.push_back(unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?');
  }
  // A text of 80 units prints whole; one of 81 prints its first 80 and three dots.
  if (text.size() > kShownLength) shown += "...";
  std::fprintf(stderr, "vistrama: %s refused (%s): %s\n", what, reason, shown.c_str());
}

}  // namespace tesselo
