/*
 * Turns a system locale identifier into a tag such as "en-US". ParseLocaleIdentifier does the work
 * with one shared expression under a mutex; ParseSystemLocale feeds it the user's identifier, and
 * DetectLocale keeps the first answer.
 */
#include "core/foundation/locale.h"

#include <mutex>
#include <utility>

#include "core/foundation/localized_strings.h"
#include "core/foundation/regex.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

string16 DefaultLocale() { return Utf8ToUtf16(GetDefaultLocale()); }

char16 AsciiUpper(char16 unit) { return unit >= u'a' && unit <= u'z' ? unit - 32 : unit; }

}  // namespace

string16 ParseLocaleIdentifier(const string16& identifier) {
  if (identifier.empty() || EqualsIgnoreCase(identifier, u"C")) return DefaultLocale();

  // Built once; one match at a time, since a Regex serves one thread at a time.
  static std::mutex mutex;
  // The second part must be letters directly after the separator, and the tail is ignored:
  // "en_US.UTF-8" gives "en" and "US", while "es-419" gives "es" alone.
  static const tesselo::Regex* const expression =
      new tesselo::Regex(u"^([a-zA-Z]+)([_-]([a-zA-Z]+))?.*");
  string16 language;
  string16 region;
  {
    std::lock_guard<std::mutex> lock(mutex);
    tesselo::RegexMatch match;
    if (!expression->Match(identifier, &match) || !match.GetGroup(1, &language)) {
      return DefaultLocale();
    }
    // The result needs no check: `region` starts empty, and an empty region means the language is
    // returned alone.
    match.GetGroup(3, &region);
  }
  // The groups hold ASCII letters only.
  language = LowerAscii(std::move(language));
  if (region.empty()) return language;
  for (char16& unit : region) unit = AsciiUpper(unit);
  return language + u"-" + region;
}

string16 ParseSystemLocale() { return ParseLocaleIdentifier(GetLocaleIdentifier()); }

const string16& DetectLocale() {
  static const string16* const locale = new string16(ParseSystemLocale());
  return *locale;
}

}  // namespace tesselo
