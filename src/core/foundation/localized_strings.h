#ifndef VISTRAMA_CORE_FOUNDATION_LOCALIZED_STRINGS_H_
#define VISTRAMA_CORE_FOUNDATION_LOCALIZED_STRINGS_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

// The process's table of user-visible texts, loaded from "strings.xml": every
// "String" element below the root with a "Key" and a "Value" child is one
// entry (the first of a repeated key wins). Look-ups before Load, and of
// missing keys, give empty text. Any thread.
class LocalizedStrings {
 public:
  // Created on first use, never freed. Its file is the setting "File" of
  // section "Localization" when Load is called, by default "strings.xml" in
  // the resource folder.
  static LocalizedStrings* Instance();

  // A table for the file at `path` (not yet loaded).
  explicit LocalizedStrings(const string16& path);

  // Reads and parses the file; when it parses, its entries replace the
  // table's. False when it cannot be read or parsed, or holds no entry.
  bool Load();

  // The UTF-8 text of `key`. `key` must be a static literal: the cache is
  // keyed by its address.
  std::string Lookup(const char* key);

  // The file Load reads.
  string16 path() const;

 private:
  // The process's table, whose file the settings name.
  LocalizedStrings() = default;

  std::mutex mutex_;  // guards both maps
  std::map<std::string, std::string> entries_;
  std::map<const char*, std::string> cache_;
  const std::optional<string16> path_;  // unset: from the settings
};

// Looked up in LocalizedStrings::Instance().
string16 Localize(const char* key);
// The first "{0}" replaced by `arg0`.
string16 Localize(const char* key, const string16& arg0);
// The first "{0}" and the first "{1}" of the text replaced in one pass, so
// argument text is never itself substituted.
string16 Localize(const char* key, const string16& arg0, const string16& arg1);

// The same substitutions on a given text.
string16 SubstituteArguments(const string16& text, const string16& arg0, const string16& arg1);

struct LocalizedSegment {
  enum Kind : uint32_t { kText = 0, kPlaceholder = 1 };
  uint32_t kind = kText;
  string16 name;  // placeholder name; empty for plain text
  string16 text;  // plain text, or the placeholder's argument
};

// Splits a text such as "Click {link:here} to go on" into plain runs and
// {name:argument} placeholders.
std::vector<LocalizedSegment> SplitLocalizedSegments(const string16& text);
std::vector<LocalizedSegment> LocalizeSegments(const char* key);

// The built-in default locale, "en-US".
std::string GetDefaultLocale();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_LOCALIZED_STRINGS_H_
