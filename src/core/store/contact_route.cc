#include "core/store/contact_route.h"

#include "core/foundation/regex.h"
#include "core/foundation/string_utils.h"
#include "core/store/archive.h"

namespace tesselo {

const char16 kEmailRouteKind[] = u"Email";

namespace {

// Top-level domains run up to 63 letters (a DNS label's limit).
constexpr char16 kEmailPattern[] = u"\\s*([a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,63})\\s*";

// A Regex is used by one thread at a time: one per thread.
const Regex& EmailRegex() {
  thread_local const Regex regex(kEmailPattern);
  return regex;
}

}  // namespace

GenericRoute::GenericRoute(const string16& kind, const string16& value)
    : text_(kind + u":" + value) {}

EmailRoute::EmailRoute(const string16& text) : address_(ExtractAddress(text)) {}

EmailRoute::EmailRoute(const GenericRoute& route) {
  const string16 prefix = string16(kEmailRouteKind) + u":";
  const string16& text = route.text();
  if (text.compare(0, prefix.size(), prefix) == 0) {
    address_ = ExtractAddress(text.substr(prefix.size()));
  }
}

string16 EmailRoute::ExtractAddress(const string16& text) {
  if (text.empty()) return string16();
  string16 lowered = text;
  for (char16& unit : lowered) {
    // No address holds a non-ASCII character; refusing them here also keeps
    // their bytes out of the matcher's white-space class.
    if (unit >= 0x80) return string16();
    unit = LowerAscii(unit);
  }
  RegexMatch match;
  string16 address;
  if (!EmailRegex().Match(lowered, &match) || !match.GetGroup(1, &address)) return string16();
  return address;
}

void SerializeRoutes(Archive& archive, const string16& tag, std::vector<GenericRoute>& routes) {
  if (archive.IsStoring()) {
    std::vector<string16> texts;
    texts.reserve(routes.size());
    for (const GenericRoute& route : routes) texts.push_back(route.text());
    archive.Field(tag, texts);
    return;
  }
  std::vector<string16> texts;
  archive.Field(tag, texts);
  for (const string16& text : texts) routes.emplace_back(text);
}

}  // namespace tesselo
