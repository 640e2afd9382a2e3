/*
 * Substitutes text in place through one template shared by both string types, alternating find and
 * replace.
 */
#include "core/foundation/replace_all.h"

namespace tesselo {
namespace {

template <typename String>
void ReplaceEvery(String* text, const String& search, const String& replacement) {
  // An empty string is found at every position, so the loop would never end.
  if (search.empty()) return;
  // Replacing "aa" by "a" in "aaa" gives "aa": the search resumes at 1.
  for (size_t position = text->find(search); position != String::npos;
       position = text->find(search, position + replacement.size())) {
    text->replace(position, search.size(), replacement);
  }
}

}  // namespace

void ReplaceAll(string16* text, const string16& search, const string16& replacement) {
  ReplaceEvery(text, search, replacement);
}

void ReplaceAll(std::string* text, const std::string& search, const std::string& replacement) {
  ReplaceEvery(text, search, replacement);
}

}  // namespace tesselo
