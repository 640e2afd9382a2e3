/*
 * Resolves a path through at most one symbolic link and renders a time as local text. Neither
 * function keeps state or reports an error separately: a path that cannot be resolved comes back
 * unchanged, a time that cannot be broken down comes back empty.
 */
#include "platform/linux/spotlight_support.h"

#include <unistd.h>

#include <ctime>
#include <string>

#include "core/foundation/file_system.h"
#include "core/foundation/path_util.h"
#include "core/foundation/utf.h"

namespace tesselo {

// LOCAL STAND-IN: replaced by ReadSymbolicLink once it is in the file
// system helpers.
namespace {

bool ReadLinkTarget(const string16& path, string16* target) {
  std::string native;
  if (!PathToNative(path, &native)) return false;
  char buffer[256];
  // readlink writes no terminator, so the text below is built from the returned length.
  const ssize_t length = readlink(native.c_str(), buffer, sizeof buffer - 1);
  if (length < 0) return false;
  string16 text;
  if (!ConvertUtf8ToUtf16(std::string(buffer, static_cast<size_t>(length)), &text)) return false;
  *target = text;
  return true;
}

}  // namespace

string16 FollowOneSymbolicLink(const string16& path) {
  string16 target;
  if (!ReadLinkTarget(path, &target) || target.empty()) return path;
  if (target[0] == u'/') return target;
  string16 folder;
  if (!GetParentPath(path, &folder)) return path;
  return folder + (folder.empty() || folder.back() != u'/' ? u"/" : u"") + target;
}

// LOCAL STAND-IN: replaced by FormatTimestamp once the platform has it.
string16 FormatCreationTimestamp(double seconds) {
  const time_t whole = static_cast<time_t>(seconds);
  std::tm parts{};
  if (!localtime_r(&whole, &parts)) return string16();
  char buffer[64];
  const size_t length = std::strftime(buffer, sizeof buffer, "%b %e  %I:%M%p", &parts);
  return Utf8ToUtf16(std::string(buffer, length));
}

}  // namespace tesselo
