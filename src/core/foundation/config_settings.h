// Process-wide two-level map of text settings (section -> key -> value) that
// components read their tunables from, always with a default. The process map
// starts empty; only tests and the host program fill it (engine code never
// writes), so by default every read returns the caller's default.
#ifndef VISTRAMA_CORE_FOUNDATION_CONFIG_SETTINGS_H_
#define VISTRAMA_CORE_FOUNDATION_CONFIG_SETTINGS_H_

#include <map>
#include <shared_mutex>

#include "core/foundation/string16.h"

namespace tesselo {

// Any thread may read or write at any time.
class ConfigSettings {
 public:
  using Section = std::map<string16, string16>;
  using Sections = std::map<string16, Section>;

  // The process map: made empty on the first call (once, even when two
  // threads race), never freed.
  static ConfigSettings* Instance();

  // A map holding `sections`; the process map is never one of these.
  explicit ConfigSettings(Sections sections = {});

  // The value when the section holds the key, otherwise a copy of the default.
  string16 Get(const string16& section, const string16& key, const string16& default_value) const;
  // Empty text gives the default; any other text is true exactly when it is
  // "true" ignoring case, so "TRUE" is true and "1" or "yes" are false.
  bool GetBool(const string16& section, const string16& key, const bool& default_value) const;
  // The whole text as a decimal integer or a floating-point number; empty
  // text, or text that does not convert entirely, gives the default.
  int GetInt(const string16& section, const string16& key, int default_value) const;
  double GetDouble(const string16& section, const string16& key, double default_value) const;

  // Stores or removes one value. For tests and the host program; readers
  // that fixed a value at their first read keep it.
  void Set(const string16& section, const string16& key, const string16& value);
  void Remove(const string16& section, const string16& key);

 private:
  mutable std::shared_mutex lock_;
  Sections sections_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_CONFIG_SETTINGS_H_
