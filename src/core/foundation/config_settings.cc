/*
 * Holds text settings in a two-level map and converts them on each read. The typed getters go
 * through Get, which copies the text out under a shared lock, so parsing runs with no lock held.
 * Set and Remove take the lock exclusively.
 */
#include "core/foundation/config_settings.h"

#include <charconv>
#include <mutex>
#include <string>
#include <system_error>

#include "core/foundation/utf.h"

namespace tesselo {

namespace {

// Whole-text conversion of the setting's UTF-8 form; false leaves *out alone.
template <typename Number>
bool ParseWhole(const string16& text, Number* out) {
  std::string utf8;
  if (text.empty() || !tesselo::ConvertUtf16ToUtf8(text, &utf8)) return false;
  Number number{};
  const char* end = utf8.data() + utf8.size();
  auto [ptr, error] = std::from_chars(utf8.data(), end, number);
  // from_chars stops at the first character it cannot use, so "12px" gives 12 with ptr short of
  // end; the second test turns that into a failure.
  if (error != std::errc() || ptr != end) return false;
  *out = number;
  return true;
}

}  // namespace

ConfigSettings* ConfigSettings::Instance() {
  static ConfigSettings* const instance = new ConfigSettings;
  return instance;
}

ConfigSettings::ConfigSettings(Sections sections) : sections_(std::move(sections)) {}

string16 ConfigSettings::Get(const string16& section, const string16& key,
                             const string16& default_value) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  auto found_section = sections_.find(section);
  if (found_section == sections_.end()) return default_value;
  auto found = found_section->second.find(key);
  return found == found_section->second.end() ? default_value : found->second;
}

bool ConfigSettings::GetBool(const string16& section, const string16& key,
                             const bool& default_value) const {
  // Asking with an empty default makes a missing key and a stored empty text look alike; both give
  // default_value.
  string16 text = Get(section, key, string16());
  if (text.empty()) return default_value;
  // Compared as a zero-terminated text, ignoring ASCII case.
  static constexpr char16_t kTrue[] = u"true";
  size_t i = 0;
  for (; i < 4; ++i) {
    // Past its end the text reads as zero, so "tru" fails at i = 3 instead of being indexed out of
    // range.
    char16_t c = i < text.size() ? text[i] : u'\0';
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kTrue[i]) return false;
  }
  return i == text.size() || text[i] == u'\0';
}

int ConfigSettings::GetInt(const string16& section, const string16& key, int default_value) const {
  int value = default_value;
  // The result can be ignored because ParseWhole leaves value at the default when it fails.
  ParseWhole(Get(section, key, string16()), &value);
  return value;
}

double ConfigSettings::GetDouble(const string16& section, const string16& key,
                                 double default_value) const {
  double value = default_value;
  ParseWhole(Get(section, key, string16()), &value);
  return value;
}

void ConfigSettings::Set(const string16& section, const string16& key, const string16& value) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  sections_[section][key] = value;
}

void ConfigSettings::Remove(const string16& section, const string16& key) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  auto found = sections_.find(section);
  if (found == sections_.end()) return;
  found->second.erase(key);
  // Removing the last key drops its section as well.
  if (found->second.empty()) sections_.erase(found);
}

}  // namespace tesselo
