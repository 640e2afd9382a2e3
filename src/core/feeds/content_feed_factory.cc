/*
 * Turns a source number or a URI into a feed, choosing the subclass in one place. The source path
 * picks by number and, apart from the photo library case, passes the result through one helper
 * that runs Initialize on it. The property path builds on the source path and then sets the saved
 * values on the finished feed. The URI path tells script addresses from the rest by their prefix
 * alone.
 */
#include "core/feeds/content_feed_factory.h"

#include <string>
#include <utility>

#include "core/feeds/attachment_content_feed.h"
#include "core/feeds/javascript_content_feed.h"
#include "core/feeds/local_file_content_feed.h"
#include "core/feeds/photo_library_feeds.h"
#include "core/feeds/rss_content_feed.h"
#include "core/feeds/vistrama_quick_content_feed.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

namespace {

const char16 kFeedPrefix[] = u"feed:";

// Passes null through untouched, so a creation that may fail can be wrapped without a check at
// each case.
ContentFeedPtr Initialized(ContentFeedPtr feed) {
  if (feed) feed->Initialize();
  return feed;
}

// Answers null for any URL, so with this object in use source 33 yields no feed.
class NoPhotoLibraryFeeds : public PhotoLibraryFeeds {
 public:
  ContentFeedPtr Create(const string16&) override { return nullptr; }
};

}  // namespace

// Made on the first call and never deleted, so the pointer stays valid to the end of the process;
// the caller must not delete it.
PhotoLibraryFeeds* PhotoLibraryFeeds::Fallback() {
  static NoPhotoLibraryFeeds* const none = new NoPhotoLibraryFeeds;
  return none;
}

ContentFeedPtr CreateContentFeed(ContentSources source, const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ContentFeedPtr feed;
  switch (source) {
    case kContentSourceRss:
      feed = std::make_shared<RssContentFeed>(url);
      break;
    case kContentSourceLocalFolder:
      feed = std::make_shared<LocalFileContentFeed>(url);
      break;
    case kContentSourceAttachment:
      // A feed handed out before is initialized again: a new feed item and a
      // rebuild, its connections kept.
      feed = GetAttachmentFeed(*AttachmentFeedCache::Instance(), StringToUInt64(url));
      break;
    case kContentSourceQuickRules:
      feed = VistramaQuickContentFeed::CreateForPage(url);
      break;
    case kContentSourceIPhoto:
      // The library's own feed, initialized when the library was read and
      // shared by every wall: initializing it again would give it a new item.
      return PhotoLibraryFeeds::Get()->Create(url);
    case kContentSourceJavaScript:
      feed = JavaScriptContentFeed::Create(url);
      break;
    // Plain (12) and none (31) end here too, along with numbers outside the enum.
    default:
      return nullptr;
  }
  return Initialized(std::move(feed));
}

ContentFeedPtr CreateContentFeedFromUri(const string16& uri) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (uri.empty()) return nullptr;
  if (StartsWithIgnoreCase(uri, kJsFeedPrefix)) {
    return JavaScriptContentFeed::Create(
        uri.substr(std::char_traits<char16>::length(kJsFeedPrefix)));
  }
  string16 url = uri;
  // Matched without regard to case and removed once: "FEED:abc" becomes "abc", while
  // "feed:feed:abc" keeps its second prefix.
  if (StartsWithIgnoreCase(url, kFeedPrefix)) {
    url.erase(0, std::char_traits<char16>::length(kFeedPrefix));
  }
  return Initialized(std::make_shared<RssContentFeed>(url));
}

ContentFeedPtr CreateContentFeedWithProperties(ContentSources source, const string16& url,
                                               const PropertyList& properties) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ContentFeedPtr feed = CreateContentFeed(source, url);
  if (!feed) return nullptr;
  for (const auto& [key, value] : properties) {
    // The initialize mode matters for the favourite flag: a saved "true" set as an external change
    // would ask the UI delegate and could be dropped.
    feed->Set(key, value, PropertyGroup::kChangeInitialize);
  }
  return feed;
}

}  // namespace tesselo
