/*
 * Copies a content feed's address and title into a storable object, transfers both through an
 * archive, and recognises the same feed later by its address alone, whatever its title.
 */
#include "core/store/feed.h"

namespace tesselo {

Feed::Feed(const ContentFeedPtr& feed) {
  if (!feed) return;
  weblink_ = feed->GetUri();
  title_ = feed->GetDisplayTitle();
}

void Feed::Serialize(Archive& archive) {
  archive.SetName(kTypeName);
  DsObject::Serialize(archive);
  archive.Field(u"Title", title_);
  archive.Field(u"Weblink", weblink_);
}

bool Feed::IsValid() const { return id() != 0 && !weblink_.empty() && DsObject::IsValid(); }

bool Feed::Matches(const ContentFeedPtr& feed) const { return feed && feed->GetUri() == weblink_; }

}  // namespace tesselo
