/*
 * Provides the source used while none is installed: a single object, made once, whose cookie is
 * the empty text.
 */
#include "core/foundation/config_cookie_source.h"

namespace tesselo {
namespace {

class NoConfigCookie final : public ConfigCookieSource {
 public:
  string16 GetCookie() const override { return string16(); }
};

}  // namespace

ConfigCookieSource* ConfigCookieSource::Fallback() {
  static ConfigCookieSource* const source = new NoConfigCookie;
  return source;
}

}  // namespace tesselo
