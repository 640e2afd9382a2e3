// Expansion of the URL templates that services and layouts send, such as
// "http://host/feed?guid={vsGuid}&v={vsVersion}".
#ifndef VISTRAMA_CORE_FOUNDATION_URL_TEMPLATE_H_
#define VISTRAMA_CORE_FOUNDATION_URL_TEMPLATE_H_

#include <map>

#include "core/foundation/string16.h"

namespace tesselo {

// For each entry in key order, every match of the key taken as a regular
// expression is replaced by the URL-escaped value; so an earlier key's
// replacements are in place when later keys (catch-alls such as "{.*?}") are
// matched. A key that is not a valid expression replaces nothing. Any thread.
string16 ExpandUrlTemplate(const string16& text, const std::map<string16, string16>& values);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_URL_TEMPLATE_H_
