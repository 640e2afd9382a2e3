// The id that makes the names of one helper session's objects unique.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_SESSION_ID_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_SESSION_ID_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesselo {

// 64 random bits, drawn anew for every helper the engine starts, so two
// engines of one user, or a session and the remains of a dead one, never
// share a name. The text form (the helper's only argument) is the unsigned
// decimal number without sign, padding or leading zeros. A value type; any
// thread.
class HelperSessionId {
 public:
  explicit HelperSessionId(uint64_t value) : value_(value) {}

  // From the kernel's random source (getrandom); nothing when it gives none.
  static std::optional<HelperSessionId> Generate();
  // The id whose text form `text` is exactly; nothing for any other text.
  static std::optional<HelperSessionId> FromText(std::string_view text);

  uint64_t value() const { return value_; }
  std::string Text() const;

  friend bool operator==(HelperSessionId, HelperSessionId) = default;

 private:
  uint64_t value_;
};

// Whether `text` can name a session's objects: 1 to 20 ASCII digits. The
// helper uses its argument text unchanged when it is one (leading zeros
// included) and gives up otherwise.
bool IsValidSessionText(std::string_view text);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_SESSION_ID_H_
