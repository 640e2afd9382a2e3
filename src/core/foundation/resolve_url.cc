#include "core/foundation/resolve_url.h"

#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/string_utils.h"
#include "core/foundation/utf.h"
#include "core/foundation/utf_lossy.h"

namespace tesselo {

// The five components of RFC 3986, section 3, each with a presence flag: an
// empty query ("x?") differs from none.
struct UrlResolver::Components {
  bool hasScheme = false;
  bool hasAuthority = false;
  bool hasQuery = false;
  bool hasFragment = false;
  string16 scheme;
  string16 authority;
  string16 path;
  string16 query;
  string16 fragment;
};

namespace {

std::mutex& ResourceFolderMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

string16& ResourceFolder() {
  static string16* const folder = new string16();
  return *folder;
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

// The first `length` units (a scheme and what follows it, matched ignoring
// case) in lower case: the result of a resolution never carries an upper-case
// scheme that a later, case-sensitive test could miss.
void LowerInPlace(string16* text, size_t length) {
  for (size_t i = 0; i < length && i < text->size(); ++i) {
    char16& c = (*text)[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16>(c - u'A' + u'a');
  }
}

// `url` with LowerInPlace applied.
string16 LowerPrefix(const string16& url, size_t length) {
  string16 out = url;
  LowerInPlace(&out, length);
  return out;
}

using UrlComponents = UrlResolver::Components;

bool IsAsciiLetter(char16 c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Splits as the expression of RFC 3986, appendix B, with the stricter scheme
// syntax of section 3.1 (so "a b:c" is a path).
UrlComponents SplitUrl(const string16& url) {
  UrlComponents parts;
  size_t at = 0;
  if (const size_t scheme = UrlSchemeLength(url)) {
    parts.hasScheme = true;
    parts.scheme = url.substr(0, scheme);
    at = scheme + 1;
  }
  if (url.compare(at, 2, u"//") == 0) {
    const size_t end = url.find_first_of(u"/?#", at + 2);
    parts.hasAuthority = true;
    parts.authority = url.substr(at + 2, end == string16::npos ? string16::npos : end - at - 2);
    at = end == string16::npos ? url.size() : end;
  }
  size_t end = url.find_first_of(u"?#", at);
  parts.path = url.substr(at, end == string16::npos ? string16::npos : end - at);
  at = end == string16::npos ? url.size() : end;
  if (at < url.size() && url[at] == u'?') {
    end = url.find(u'#', at);
    parts.hasQuery = true;
    parts.query = url.substr(at + 1, end == string16::npos ? string16::npos : end - at - 1);
    at = end == string16::npos ? url.size() : end;
  }
  if (at < url.size()) {
    parts.hasFragment = true;
    parts.fragment = url.substr(at + 1);
  }
  return parts;
}

// RFC 3986, section 5.2.4. Segments never climb above the root: "/../x" is
// "/x".
string16 RemoveDotSegments(const string16& path) {
  // A dot segment starts the path or follows a "/".
  if ((path.empty() || path[0] != u'.') && path.find(u"/.") == string16::npos) return path;
  string16 input = path;
  string16 output;
  size_t at = 0;
  auto rest_is = [&](const char16* text) { return input.compare(at, string16::npos, text) == 0; };
  auto rest_starts = [&](const char16* text, size_t length) {
    return input.compare(at, length, text) == 0;
  };
  auto drop_last_segment = [&output] {
    const size_t slash = output.rfind(u'/');
    output.erase(slash == string16::npos ? 0 : slash);
  };
  while (at < input.size()) {
    if (rest_starts(u"../", 3)) {
      at += 3;
    } else if (rest_starts(u"./", 2)) {
      at += 2;
    } else if (rest_starts(u"/./", 3)) {
      at += 2;  // leaves "/"
    } else if (rest_is(u"/.")) {
      input.replace(at, 2, u"/");
    } else if (rest_starts(u"/../", 4)) {
      at += 3;
      drop_last_segment();
    } else if (rest_is(u"/..")) {
      input.replace(at, 3, u"/");
      drop_last_segment();
    } else if (rest_is(u".") || rest_is(u"..")) {
      at = input.size();
    } else {
      const size_t end = input.find(u'/', at + 1);
      const size_t stop = end == string16::npos ? input.size() : end;
      output.append(input, at, stop - at);
      at = stop;
    }
  }
  return output;
}

// RFC 3986, section 5.2.3.
string16 MergePaths(const UrlComponents& base, const string16& reference_path) {
  if (base.hasAuthority && base.path.empty()) return u"/" + reference_path;
  const size_t slash = base.path.rfind(u'/');
  if (slash == string16::npos) return reference_path;
  return base.path.substr(0, slash + 1) + reference_path;
}

// RFC 3986, section 5.3; the scheme in lower case.
string16 JoinUrl(const UrlComponents& parts) {
  string16 out;
  out.reserve(parts.scheme.size() + parts.authority.size() + parts.path.size() +
              parts.query.size() + parts.fragment.size() + 5);
  if (parts.hasScheme) {
    out += parts.scheme;
    LowerInPlace(&out, parts.scheme.size());
    out += u':';
  }
  if (parts.hasAuthority) out.append(u"//").append(parts.authority);
  out += parts.path;
  if (parts.hasQuery) out.append(1, u'?').append(parts.query);
  if (parts.hasFragment) out.append(1, u'#').append(parts.fragment);
  return out;
}

// RFC 3986, section 5.2.2, strict: a reference with a scheme is absolute even
// when the base has the same scheme ("http:g" stays "http:g").
string16 ResolveReference(const UrlComponents& base, const UrlComponents& reference) {
  UrlComponents target;
  if (reference.hasScheme) {
    target = reference;
    target.path = RemoveDotSegments(reference.path);
    return JoinUrl(target);
  }
  target.hasScheme = base.hasScheme;
  target.scheme = base.scheme;
  target.hasFragment = reference.hasFragment;
  target.fragment = reference.fragment;
  if (reference.hasAuthority) {
    target.hasAuthority = true;
    target.authority = reference.authority;
    target.path = RemoveDotSegments(reference.path);
    target.hasQuery = reference.hasQuery;
    target.query = reference.query;
    return JoinUrl(target);
  }
  target.hasAuthority = base.hasAuthority;
  target.authority = base.authority;
  if (reference.path.empty()) {
    target.path = base.path;
    target.hasQuery = reference.hasQuery || base.hasQuery;
    target.query = reference.hasQuery ? reference.query : base.query;
    return JoinUrl(target);
  }
  target.path = RemoveDotSegments(reference.path[0] == u'/' ? reference.path
                                                            : MergePaths(base, reference.path));
  target.hasQuery = reference.hasQuery;
  target.query = reference.query;
  return JoinUrl(target);
}

// Resolution without the engine's prefixes, against base or, when given, its
// parts already split. An empty link stays empty (an absent attribute names
// nothing); without a base a relative link comes back as it is.
string16 ResolveRelative(const string16& base, const UrlComponents* base_parts,
                         const string16& url) {
  if (url.empty()) return string16();
  // Most links are absolute and clean: they come back as they are, their
  // scheme in lower case, without being split and joined again. A path that
  // starts with "." or holds "/." anywhere might have dot segments.
  if (const size_t scheme = UrlSchemeLength(url)) {
    if (url.compare(scheme + 1, 1, u".") != 0 && url.find(u"/.", scheme + 1) == string16::npos) {
      return LowerPrefix(url, scheme);
    }
  }
  const UrlComponents reference = SplitUrl(url);
  if (base.empty() && !reference.hasScheme) return url;
  if (base_parts) return ResolveReference(*base_parts, reference);
  return ResolveReference(SplitUrl(base), reference);
}

string16 ResolveWithPrefixes(const string16& base, const UrlComponents* base_parts,
                             const string16& url) {
  // Every scheme test ignores case; a matched prefix comes back in lower case.
  // Each prefix is a scheme and its ":", so a link whose scheme has another
  // length (an "http" link) is not compared with it at all.
  const size_t scheme_length = UrlSchemeLength(url);
  const auto starts_with = [&](const char16* prefix) {
    return scheme_length != 0 && std::char_traits<char16>::length(prefix) == scheme_length + 1 &&
           StartsWithIgnoreCase(url, prefix);
  };
  static const char16* const kKeptPrefixes[] = {u"layout:", u"feed:", u"jsfeed:"};
  for (const char16* prefix : kKeptPrefixes) {
    if (starts_with(prefix)) {
      const size_t length = std::char_traits<char16>::length(prefix);
      return string16(prefix) + ResolveRelative(base, base_parts, url.substr(length));
    }
  }

  if (starts_with(u"vistrama:")) return LowerPrefix(url, 9);
  if (starts_with(u"thumbnail:")) return LowerPrefix(url, 10);

  static const char16 kResource[] = u"resource:";
  constexpr size_t kResourceLength = sizeof(kResource) / sizeof(kResource[0]) - 1;
  if (starts_with(kResource) && url.size() > kResourceLength) {
    const string16 folder = GetResourceFolder();
    if (!folder.empty()) {
      if (url[kResourceLength] == u'/') {
        return ResolveResource(folder, url.substr(kResourceLength + 1));
      }
      return ResolveRelative(base, base_parts, url.substr(kResourceLength));
    }
  }

  if (starts_with(u"urn:")) return LowerPrefix(url, 4);

  return ResolveRelative(base, base_parts, url);
}

}  // namespace

size_t UrlSchemeLength(const string16& url) {
  if (url.empty() || !IsAsciiLetter(url[0])) return 0;
  for (size_t i = 1; i < url.size(); ++i) {
    const char16 c = url[i];
    if (c == u':') return i;
    if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
      return 0;
  }
  return 0;
}

void SetResourceFolder(const string16& folder) {
  std::lock_guard<std::mutex> lock(ResourceFolderMutex());
  ResourceFolder() = folder;
}

string16 GetResourceFolder() {
  std::lock_guard<std::mutex> lock(ResourceFolderMutex());
  return ResourceFolder();
}

string16 ResolveInResourceFolder(const string16& name) { return GetResourceFolder() + u"/" + name; }

string16 ResolveUrl(const string16& base, const string16& url) {
  return ResolveWithPrefixes(base, nullptr, url);
}

UrlResolver::UrlResolver(const string16& base)
    : base_(base), components_(std::make_unique<const Components>(SplitUrl(base))) {}

UrlResolver::~UrlResolver() = default;

string16 UrlResolver::Resolve(const string16& url) const {
  return ResolveWithPrefixes(base_, components_.get(), url);
}

std::string UrlResolver::ResolveUtf8(std::string_view url) const {
  // UrlSchemeLength in UTF-8.
  size_t scheme = 0;
  if (!url.empty() && IsAsciiLetter(static_cast<unsigned char>(url[0]))) {
    for (size_t i = 1; i < url.size(); ++i) {
      const char c = url[i];
      if (c == ':') {
        scheme = i;
        break;
      }
      if (!IsAsciiLetter(static_cast<unsigned char>(c)) && !(c >= '0' && c <= '9') && c != '+' &&
          c != '-' && c != '.') {
        break;
      }
    }
  }
  // The schemes ResolveWithPrefixes treats itself.
  static constexpr std::string_view kPrefixSchemes[] = {
      "layout", "feed", "jsfeed", "vistrama", "thumbnail", "resource", "urn"};
  const auto is_prefix = [&] {
    for (std::string_view prefix : kPrefixSchemes) {
      if (prefix.size() != scheme) continue;
      size_t i = 0;
      while (i < scheme && (url[i] | 0x20) == prefix[i]) ++i;
      if (i == scheme) return true;
    }
    return false;
  };
  // ResolveRelative's first case: absolute and clean, only the scheme lowered.
  if (scheme != 0 && !is_prefix() && url.compare(scheme + 1, 1, ".") != 0 &&
      url.find("/.", scheme + 1) == std::string_view::npos) {
    std::string out(url);
    for (size_t i = 0; i < scheme; ++i) {
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
  }
  return Utf16ToUtf8Lossy(Resolve(Utf8ToUtf16Lossy(url.data(), url.size())));
}

}  // namespace tesselo
