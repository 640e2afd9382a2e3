// The user's settings of the engine ("com.vistrama." keys) and the fan-out of
// their changes.
#ifndef VISTRAMA_CORE_FOUNDATION_PREFERENCES_H_
#define VISTRAMA_CORE_FOUNDATION_PREFERENCES_H_

#include <vector>

#include "core/foundation/property_group.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Reads the preference group and tells registered listeners the key of every
// change (set or removed) in registration order. Main thread only.
class Preferences : public sigslot::has_slots<> {
 public:
  class Listener {
   public:
    // After the preference `key` was set or removed; read the new value with
    // Preferences::Get.
    virtual void OnPreferenceChanged(const string16& key) = 0;

   protected:
    ~Listener() = default;
  };

  // The process-wide object, made on first use over the preference group of
  // EngineGlobals as it is then. Made after start-up created that group; made
  // earlier, it has no group: reads give false and no change is heard.
  static Preferences* Instance();

  // Over `group` (may be null), which the caller keeps alive as long as this
  // object; listens to its change signal.
  explicit Preferences(PropertyGroup* group);

  // The stored value, else the registered default; false when neither.
  bool Get(const string16& key, string16* value);

  // Not owned; a listener removes itself before it is destroyed. Adding twice
  // registers twice.
  void AddListener(Listener* listener);
  // Removes the first registration; nothing when there is none.
  void RemoveListener(Listener* listener);

  // The slot on the group's signal. A listener added while the fan-out runs is
  // first called for the next change; one removed while it runs is not called
  // any more.
  void OnPropertyChanged(PropertyGroup* group, const string16& key, const string16* value,
                         PropertyGroup::ChangeMode mode);

  // Typed read: "1" or "0". Stored text that does not parse is removed from
  // the group (kChangeInternal, so listeners hear of it) and the read is
  // repeated, which gives the default. True when *out was written.
  bool GetBool(const string16& key, bool* out);

  // The group the reads go to; may be null.
  PropertyGroup* group() const { return group_; }

 private:
  PropertyGroup* const group_;
  std::vector<Listener*> listeners_;
};

// Typed reads on Preferences::Instance() with the rule of
// Preferences::GetBool: whole-text decimal int32, or a finite decimal float.
bool GetIntPreference(const string16& key, int* out);
bool GetFloatPreference(const string16& key, float* out);

// The same on a given Preferences object.
bool GetIntPreference(Preferences* preferences, const string16& key, int* out);
bool GetFloatPreference(Preferences* preferences, const string16& key, float* out);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_PREFERENCES_H_
