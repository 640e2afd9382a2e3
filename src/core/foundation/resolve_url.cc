#include "core/foundation/resolve_url.h"

#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/string_utils.h"
#include "core/foundation/utf.h"

namespace tesselo {

namespace {

std::mutex& ResourceFolderMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

string16& ResourceFolder() {
  static string16* const folder = new string16();
  return *folder;
}

string16 Join(const std::vector<string16>& pieces, char16 separator) {
  string16 out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

// A file URL with an empty host: "file://" and the UTF-8 path with every byte
// outside the unreserved, sub-delimiter, ":", "@" and "/" characters escaped,
// "%" included, so the URL names exactly this path. "" for malformed text.
string16 FilePathToUrl(const string16& path) {
  std::string utf8;
  if (!ConvertUtf16ToUtf8(path, &utf8)) return string16();
  static const char kHex[] = "0123456789ABCDEF";
  string16 out = u"file://";
  for (const char c : utf8) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool plain =
        (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z') ||
        std::char_traits<char>::find("-._~!$&'()*+,;=:@/", 18, static_cast<char>(byte)) != nullptr;
    if (plain) {
      out.push_back(byte);
    } else {
      out.push_back(u'%');
      out.push_back(static_cast<char16>(kHex[byte >> 4]));
      out.push_back(static_cast<char16>(kHex[byte & 15]));
    }
  }
  return out;
}

// The file URL of `relative` (the text after "resource:/") below the resource
// folder, or "" when it could name anything outside it: every segment must
// be a plain name, so "..", ".", empty segments (a leading "/" or "//"), an
// empty path and zero units are refused. Links come from pages and feeds.
string16 ResolveResource(const string16& folder, const string16& relative) {
  if (relative.empty() || relative.find(u'\0') != string16::npos) return string16();
  std::vector<string16> segments;
  SplitString(relative, u'/', &segments);
  for (const string16& segment : segments) {
    if (segment.empty() || segment == u"." || segment == u"..") return string16();
  }
  string16 path = folder;
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  if (path != u"/") path += u'/';
  path += relative;
  return FilePathToUrl(path);
}

// `url` with its first `length` units (a scheme and what follows it, matched
// ignoring case) in lower case: the result of a resolution never carries an
// upper-case scheme that a later, case-sensitive test could miss.
string16 LowerPrefix(const string16& url, size_t length) {
  string16 out = url;
  for (size_t i = 0; i < length && i < out.size(); ++i) {
    if (out[i] >= u'A' && out[i] <= u'Z') out[i] = static_cast<char16>(out[i] - u'A' + u'a');
  }
  return out;
}

// Resolution from the absolute-link test on, without the engine's prefixes.
string16 ResolveRelative(const string16& base, const string16& url) {
  static const char16* const kAbsolute[] = {u"http://",   u"https://",    u"file://",
                                            u"chrome://", u"javascript:", u"mailto:"};
  for (const char16* prefix : kAbsolute) {
    if (StartsWithIgnoreCase(url, prefix))
      return LowerPrefix(url, std::char_traits<char16>::length(prefix));
  }
  if (base.empty()) return url;
  if (url.empty()) return string16();
  if (url[0] == u'#') return ParsedUrl(base).GetUrlWithoutFragment() + url;
  if (url[0] == u'?') return ParsedUrl(base).GetUrlWithoutQuery() + url;
  // A network-path link ("//host/x") keeps only the base's scheme; joined to
  // the base's path it would name a path on the base's own host.
  if (url.size() >= 2 && url[0] == u'/' && url[1] == u'/') {
    const size_t colon = base.find(u':');
    if (colon != string16::npos) return base.substr(0, colon + 1) + url;
  }

  // Pieces of the base at "/": the first three are the scheme, the empty
  // piece between the two slashes and the authority; the path root lies
  // after them.
  constexpr size_t kRootPieces = 3;
  std::vector<string16> pieces;
  SplitString(base, u'/', &pieces);
  if (pieces.size() <= kRootPieces) {
    if (url[0] == u'/') return base + url;
    return base + u'/' + url;
  }

  std::vector<string16> steps;
  SplitString(url, u'/', &steps);
  pieces.pop_back();  // The base's last segment.
  size_t first_step = 0;
  if (url[0] == u'/') {
    pieces.resize(kRootPieces);
    first_step = 1;
  }
  for (size_t i = first_step; i < steps.size(); ++i) {
    const string16& step = steps[i];
    if (step == u"..") {
      // Clamped at the path root, as RFC 3986 removes dot segments.
      if (pieces.size() > kRootPieces) pieces.pop_back();
    } else if (step != u".") {
      pieces.push_back(step);
    }
  }
  // Climbed back to the root: the path is "/".
  if (pieces.size() == kRootPieces) pieces.push_back(string16());
  return Join(pieces, u'/');
}

}  // namespace

void SetResourceFolder(const string16& folder) {
  std::lock_guard<std::mutex> lock(ResourceFolderMutex());
  ResourceFolder() = folder;
}

string16 GetResourceFolder() {
  std::lock_guard<std::mutex> lock(ResourceFolderMutex());
  return ResourceFolder();
}

string16 ResolveUrl(const string16& base, const string16& url) {
  // Every scheme test ignores case; a matched prefix comes back in lower case.
  static const char16* const kKeptPrefixes[] = {u"layout:", u"feed:", u"jsfeed:"};
  for (const char16* prefix : kKeptPrefixes) {
    if (StartsWithIgnoreCase(url, prefix)) {
      const size_t length = std::char_traits<char16>::length(prefix);
      return string16(prefix) + ResolveRelative(base, url.substr(length));
    }
  }

  if (StartsWithIgnoreCase(url, u"vistrama:")) return LowerPrefix(url, 9);
  if (StartsWithIgnoreCase(url, u"thumbnail:")) return LowerPrefix(url, 10);

  static const char16 kResource[] = u"resource:";
  constexpr size_t kResourceLength = sizeof(kResource) / sizeof(kResource[0]) - 1;
  if (StartsWithIgnoreCase(url, kResource) && url.size() > kResourceLength) {
    const string16 folder = GetResourceFolder();
    if (!folder.empty()) {
      if (url[kResourceLength] == u'/') {
        return ResolveResource(folder, url.substr(kResourceLength + 1));
      }
      return ResolveRelative(base, url.substr(kResourceLength));
    }
  }

  if (StartsWithIgnoreCase(url, u"urn:")) return LowerPrefix(url, 4);

  return ResolveRelative(base, url);
}

}  // namespace tesselo
