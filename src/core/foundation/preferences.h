// The user's settings of the engine ("com.vistrama." keys) and the fan-out of
// their changes.
//
// Stand-in until the preference group exists: values live in memory in this
// object; Set and Remove play the group's change signal.
#ifndef VISTRAMA_CORE_FOUNDATION_PREFERENCES_H_
#define VISTRAMA_CORE_FOUNDATION_PREFERENCES_H_

#include <map>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

// Main thread only.
class Preferences {
 public:
  class Listener {
   public:
    // After the preference `key` was set or removed; read the new value with
    // Preferences::Get.
    virtual void OnPreferenceChanged(const string16& key) = 0;

   protected:
    ~Listener() = default;
  };

  // The process-wide object, made on first use.
  static Preferences* Instance();

  // The stored value; false when none.
  bool Get(const string16& key, string16* value);
  // "1" or "0". Stored text that does not parse is removed (listeners hear of
  // it) and the read repeated. True when *out was written.
  bool GetBool(const string16& key, bool* out);

  // Not owned; a listener removes itself before it is destroyed. Adding twice
  // registers twice.
  void AddListener(Listener* listener);
  // Removes the first registration; nothing when there is none.
  void RemoveListener(Listener* listener);

  // Stand-ins for the preference group's Set and Remove: store, then tell
  // every listener in registration order.
  void Set(const string16& key, const string16& value);
  void Remove(const string16& key);

 private:
  void Notify(const string16& key);

  std::map<string16, string16> values_;
  std::vector<Listener*> listeners_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_PREFERENCES_H_
