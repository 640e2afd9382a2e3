// A saved feed: what is needed to open a feed again and to list it, kept in
// a collection (a favourite feed, say).
#ifndef VISTRAMA_CORE_STORE_FEED_H_
#define VISTRAMA_CORE_STORE_FEED_H_

#include <memory>

#include "core/feeds/content_feed.h"
#include "core/store/ds_object.h"
#include "core/store/ds_object_manager.h"

namespace tesselo {

class FeedManager;

class Feed : public DsObjectT<Feed, FeedManager> {
 public:
  static constexpr char16 kTypeName[] = u"Feed";

  Feed() = default;
  // The feed's address (ContentFeed::GetUri) and display title as they are
  // now; a null feed leaves both empty. Main thread.
  explicit Feed(const ContentFeedPtr& feed);
  Feed(const Feed&) = default;
  Feed& operator=(const Feed&) = default;

  // "Title", "Weblink".
  void Serialize(Archive& archive) override;
  // Id non-zero, Weblink not empty, LocalId and Revision non-zero.
  bool IsValid() const override;
  // The feed's address equals Weblink unit by unit (no case folding, no URL
  // normalisation); false for null.
  bool Matches(const ContentFeedPtr& feed) const;

  // The address as ContentFeed::GetUri gives it ("jsfeed:..." for script
  // feeds).
  string16 weblink_;
  string16 title_;
};

class FeedManager : public DsObjectSingletonManagerT<Feed, FeedManager> {
 private:
  friend class Singleton<FeedManager>;
  FeedManager() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_FEED_H_
