/*
 * Draws a session's 64-bit number from the kernel and converts it to and from decimal text; the
 * looser digit check at the end also serves code that only handles the text.
 */
#include "host/flashbridge/ipc/helper_session_id.h"

#include <sys/random.h>

#include <cerrno>
#include <charconv>

namespace tesselo {

std::optional<HelperSessionId> HelperSessionId::Generate() {
  uint64_t value = 0;
  for (;;) {
    const ssize_t got = getrandom(&value, sizeof(value), 0);
    if (got == static_cast<ssize_t>(sizeof(value))) return HelperSessionId(value);
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

std::optional<HelperSessionId> HelperSessionId::FromText(std::string_view text) {
  // "0" passes but "007" does not, so an id has one text form. Twenty digits can still exceed 64
  // bits, as 99999999999999999999 does; from_chars then reports an error.
  if (!IsValidSessionText(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return HelperSessionId(value);
}

std::string HelperSessionId::Text() const { return std::to_string(value_); }

bool IsValidSessionText(std::string_view text) {
  if (text.empty() || text.size() > 20) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace tesselo
