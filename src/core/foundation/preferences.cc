/*
 * Gives typed reads over a group of text properties and passes the group's change signal on to
 * listeners. A typed read goes through ReadTyped to Preferences::Get and then to a parser. Text
 * that does not parse is removed from the group, and a second read takes whatever the group then
 * answers, such as a default. That removal can raise the change signal, so listeners may run
 * before a getter returns.
 */
#include "core/foundation/preferences.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

#include "core/foundation/engine_globals.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

bool ParseBool(const string16& text, bool* out) {
  if (text == u"1") {
    *out = true;
    return true;
  }
  if (text == u"0") {
    *out = false;
    return true;
  }
  return false;
}

// The whole text must convert; from_chars ignores the process locale.
template <typename Number>
bool ParseNumber(const string16& text, Number* out) {
  std::string utf8;
  // from_chars works on char, hence the conversion.
  if (text.empty() || !ConvertUtf16ToUtf8(text, &utf8)) return false;
  Number value{};
  const char* end = utf8.data() + utf8.size();
  auto [ptr, error] = std::from_chars(utf8.data(), end, value);
  // Reading "2.618" as int stops at the dot, so ptr is short of end and the read fails instead of
  // giving 2. A leading space or plus sign and an out-of-range number fail too.
  if (error != std::errc() || ptr != end) return false;
  if constexpr (std::is_floating_point_v<Number>) {
    // from_chars accepts "inf" and "nan" as floating-point text.
    if (!std::isfinite(value)) return false;
  }
  *out = value;
  return true;
}

// Read, parse; on text that does not parse remove it and read once more.
template <typename Value, typename Parser>
bool ReadTyped(Preferences* preferences, const string16& key, Value* out, Parser parse) {
  if (!preferences) return false;
  string16 text;
  if (!preferences->Get(key, &text)) return false;
  Value value{};
  if (parse(text, &value)) {
    *out = value;
    return true;
  }
  if (PropertyGroup* group = preferences->group()) {
    group->Remove(key, PropertyGroup::kChangeInternal);
  }
  // The second failure removes nothing, so a default that does not parse ends here with false and
  // *out unchanged, not in a loop.
  if (!preferences->Get(key, &text) || !parse(text, &value)) return false;
  *out = value;
  return true;
}

}  // namespace

Preferences* Preferences::Instance() {
  // The group pointer is taken once, on the first call. If the group is still null then, this
  // object stays without one and every read fails.
  static Preferences* const preferences =
      new Preferences(EngineGlobals::Instance()->preferences.get());
  return preferences;
}

Preferences::Preferences(PropertyGroup* group) : group_(group) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (group_) group_->propertyChanged_.connect(this, &Preferences::OnPropertyChanged);
}

bool Preferences::Get(const string16& key, string16* value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return group_ && group_->Get(key, value);
}

void Preferences::AddListener(Listener* listener) { listeners_.push_back(listener); }

void Preferences::RemoveListener(Listener* listener) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

void Preferences::OnPropertyChanged(PropertyGroup*, const string16& key, const string16*,
                                    PropertyGroup::ChangeMode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Walk a snapshot so that listeners may register or unregister (or set
  // another preference) from their callback; before each call check that the
  // listener is still registered, since one removed meanwhile may be gone.
  const string16 key_copy = key;
  // A listener added during the walk first hears of the next change. One registered twice that
  // removes a single registration in its first call is still found and is called again.
  const std::vector<Listener*> snapshot = listeners_;
  for (Listener* listener : snapshot) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
    listener->OnPreferenceChanged(key_copy);
  }
}

bool Preferences::GetBool(const string16& key, bool* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return ReadTyped(this, key, out, ParseBool);
}

bool GetIntPreference(Preferences* preferences, const string16& key, int* out) {
  return ReadTyped(preferences, key, out, ParseNumber<int>);
}

bool GetFloatPreference(Preferences* preferences, const string16& key, float* out) {
  return ReadTyped(preferences, key, out, ParseNumber<float>);
}

bool GetIntPreference(const string16& key, int* out) {
  return GetIntPreference(Preferences::Instance(), key, out);
}

bool GetFloatPreference(const string16& key, float* out) {
  return GetFloatPreference(Preferences::Instance(), key, out);
}

}  // namespace tesselo
