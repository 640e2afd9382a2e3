// The two system services the metadata writer leans on: following one
// symbolic link, and the text of a creation date.
#ifndef VISTRAMA_PLATFORM_LINUX_SPOTLIGHT_SUPPORT_H_
#define VISTRAMA_PLATFORM_LINUX_SPOTLIGHT_SUPPORT_H_

#include "core/foundation/string16.h"

namespace tesselo {

// The target of `path` when it is a symbolic link (a relative target taken
// from the link's own folder, not the working folder), else `path`. Any
// thread.
string16 FollowOneSymbolicLink(const string16& path);

// The date as the item text shows it, from seconds since 1970. Any thread.
string16 FormatCreationTimestamp(double seconds);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_SPOTLIGHT_SUPPORT_H_
