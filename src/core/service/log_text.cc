/*
 * Turns enum values, numbers and URLs into UTF-16 text. Both integer functions share one
 * std::to_chars template and doubles go through a stream pinned to the classic locale, so no
 * result depends on the process locale. An anonymized URL is built up from an empty one, so only
 * parts copied on purpose can reach the log.
 */
#include "core/service/log_text.h"

#include <google/protobuf/descriptor.h>

#include <charconv>
#include <locale>
#include <sstream>
#include <string>
#include <system_error>

#include "common/proto/service_schema.h"
#include "core/foundation/digest.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

constexpr size_t kUrlHashDigits = 12;

template <typename Integer>
bool IntegerText(Integer value, string16* out) {
  // The longest int64_t text, "-9223372036854775808", has 20 characters. to_chars writes no
  // terminator, so `end` marks the length.
  char buffer[24];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  if (error != std::errc() || !out) return false;
  out->assign(buffer, end);
  return true;
}

}  // namespace

string16 GetEnumValueName(const google::protobuf::EnumDescriptor* type, int index) {
  return Utf8ToUtf16(EnumValueNameAt(type, index));
}

bool IntToString(int32_t value, string16* out) { return IntegerText(value, out); }

bool Int64ToString16(int64_t value, string16* out) { return IntegerText(value, out); }

bool DoubleToString16(double value, string16* out) {
  if (!out) return false;
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream.precision(17);
  stream << value;
  if (!stream) return false;
  const std::string text = stream.str();
  out->assign(text.begin(), text.end());
  return true;
}

void AnonymizeUrl(const string16& url, string16* out, bool add_hash) {
  if (!out) return;
  const ParsedUrl source(url);
  ParsedUrl result;
  const bool is_file = source.scheme == u"file";
  result.scheme = is_file ? u"file" : u"anon";
  result.authority = source.authority;
  if (is_file && result.authority.empty()) result.authority = u"dir";
  result.path = u"/";
  // The hash covers the query and fragment too, so URLs that differ only there still get different
  // paths.
  if (add_hash) result.path += Sha256HexPrefix(url, kUrlHashDigits);
  result.parts = ParsedUrl::kScheme | ParsedUrl::kPath;
  if (!result.authority.empty()) result.parts |= ParsedUrl::kAuthority;
  *out = result.ToString();
}

}  // namespace tesselo
