// A second process over the settings store that another process wrote: it
// opens the store in FOLDER and prints the cookie NAME of DOMAIN as the cookie
// jar finds it, followed by a newline. Exits 1 when the jar finds none.
//
//   cookie_jar_reader FOLDER DOMAIN NAME

#include <cstdio>
#include <string>

#include "core/foundation/storage.h"
#include "core/foundation/utf.h"
#include "host/gecko/cookie_jar.h"

int main(int argc, char** argv) {
  using namespace tesselo;
  if (argc != 4) return 2;
  Storage store;
  if (!store.Open(Utf8ToUtf16(argv[1]))) return 3;
  CookieJar jar(&store);
  string16 value;
  if (!jar.GetCookie(Utf8ToUtf16(argv[2]), Utf8ToUtf16(argv[3]), &value)) return 1;
  std::printf("%s\n", Utf16ToUtf8(value).c_str());
  return 0;
}
