#include "core/foundation/preferences.h"

#include <algorithm>

namespace tesselo {

Preferences* Preferences::Instance() {
  static Preferences* instance = new Preferences();
  return instance;
}

bool Preferences::Get(const string16& key, string16* value) {
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  *value = it->second;
  return true;
}

bool Preferences::GetBool(const string16& key, bool* out) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    string16 text;
    if (!Get(key, &text)) return false;
    if (text == u"1" || text == u"0") {
      *out = text == u"1";
      return true;
    }
    Remove(key);
  }
  return false;
}

void Preferences::AddListener(Listener* listener) { listeners_.push_back(listener); }

void Preferences::RemoveListener(Listener* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

void Preferences::Set(const string16& key, const string16& value) {
  values_[key] = value;
  Notify(key);
}

void Preferences::Remove(const string16& key) {
  values_.erase(key);
  Notify(key);
}

void Preferences::Notify(const string16& key) {
  // By index: a listener may register or unregister while it is called.
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->OnPreferenceChanged(key);
}

}  // namespace tesselo
