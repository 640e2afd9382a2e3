// Two URLs, the base and the link, resolved. The input is UTF-8 text
// "base\nlink"; input that is not UTF-8 is taken byte for byte as Latin-1,
// and input starting FF FE is UTF-16LE code units (so lone surrogates come
// through).
#include <cstddef>
#include <cstdint>

#include "core/foundation/resolve_url.h"
#include "core/foundation/utf.h"

namespace {

tesselo::string16 InputText(const uint8_t* data, size_t size) {
  tesselo::string16 text;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    for (size_t i = 2; i + 1 < size; i += 2) {
      text.push_back(static_cast<tesselo::char16>(data[i] | (data[i + 1] << 8)));
    }
    return text;
  }
  if (tesselo::ConvertUtf8ToUtf16(reinterpret_cast<const char*>(data), size, &text)) return text;
  text.assign(data, data + size);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesselo;  // NOLINT
  const string16 text = InputText(data, size);
  const size_t split = text.find(u'\n');
  const string16 base = text.substr(0, split);
  const string16 link = split == string16::npos ? string16() : text.substr(split + 1);
  // A resolved URL is a base of later links.
  ResolveUrl(ResolveUrl(base, link), link);
  ResolveUrl(link, base);
  return 0;
}
