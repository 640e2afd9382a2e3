#ifndef VISTRAMA_CORE_FOUNDATION_RESOLVE_URL_H_
#define VISTRAMA_CORE_FOUNDATION_RESOLVE_URL_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/foundation/parsed_url.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Resolves a link found in a page or feed against that page's or feed's URL,
// as RFC 3986, section 5.2 (strict) does. Besides that it knows the engine's
// own prefixes:
// - "layout:", "feed:" and "jsfeed:" are kept in front of the resolved rest;
// - "vistrama:", "thumbnail:" and "urn:" links come back unchanged;
// - "resource:/path" names a file below the resource folder and gives its
//   file URL, and is "" when the path would leave that folder (a "..", "."
//   or empty segment); "resource:" followed by anything else is resolved as
//   the rest. Without a resource folder "resource:" links are ordinary links.
// An empty link gives "" (an absent attribute names nothing), and without a
// base a relative link comes back as it is. Dot segments never climb above
// the path root. Every scheme and prefix is matched ignoring case and comes
// back in lower case ("FILE:///x" gives "file:///x", "Feed:x" is a "feed:"
// link). Never fails; any thread.
string16 ResolveUrl(const string16& base, const string16& url);

// ResolveUrl against one base for many links (a document's): the base is
// split once, not for every link. Any thread.
class UrlResolver {
 public:
  explicit UrlResolver(const string16& base);
  UrlResolver(const UrlResolver&) = delete;
  UrlResolver& operator=(const UrlResolver&) = delete;
  ~UrlResolver();

  // What ResolveUrl(base, url) gives.
  string16 Resolve(const string16& url) const;
  // The same for a link in UTF-8, in UTF-8. Most links (absolute, clean, with
  // a scheme of no engine prefix) are not converted to UTF-16 and back.
  std::string ResolveUtf8(std::string_view url) const;

  // The base split into its parts; defined where it is used.
  struct Components;

 private:
  string16 base_;
  std::unique_ptr<const Components> components_;
};

// The length of the scheme that `url` starts with, without its ":" (a letter,
// then letters, digits, "+", "-" or "."), or 0 when it starts with none:
// such a link is relative. Any thread.
size_t UrlSchemeLength(const string16& url);

// The folder that "resource:/" links resolve into: the host object's resource
// folder (its install folder followed by "chrome/content"), an absolute path.
// The host sets it when it starts; empty (the default) means there is no host
// object. Any thread.
void SetResourceFolder(const string16& folder);
string16 GetResourceFolder();
// The path of the file `name` in the resource folder: the folder, "/", name.
// Fits BitmapManager's resource path resolver. Any thread.
string16 ResolveInResourceFolder(const string16& name);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_RESOLVE_URL_H_
