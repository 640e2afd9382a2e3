#ifndef VISTRAMA_CORE_FOUNDATION_FILE_URL_H_
#define VISTRAMA_CORE_FOUNDATION_FILE_URL_H_

#include "core/foundation/string16.h"

namespace tesselo {

// The local path of a file URL ("file:///a/b%20c.jpg" gives "/a/b c.jpg"),
// or the unescaped path part of any other URL with a scheme
// ("http://h/x.jps?q" gives "/x.jps"). Empty when the text has no scheme, a
// file URL names a host other than "localhost", or the unescaped path holds a
// zero byte or is not UTF-8. Any thread.
string16 FileUrlToPath(const string16& url);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_FILE_URL_H_
