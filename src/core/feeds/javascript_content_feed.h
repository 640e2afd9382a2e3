// Feeds whose items come from a feed object of a site script ("jsfeed:"
// URIs): the engine asks the script for ranges of item indexes with
// "loadRange" and receives the answers through "rangeLoaded2"/"rangeLoaded".
#ifndef VISTRAMA_CORE_FEEDS_JAVASCRIPT_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_JAVASCRIPT_CONTENT_FEED_H_

#include <memory>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/object_wrapper.h"
#include "core/foundation/variant.h"

namespace tesselo {

// Held by shared pointer; main thread only, except that text answers are
// parsed on the feed worker pool.
class JavaScriptContentFeed : public ContentFeed {
 public:
  JavaScriptContentFeed() : ContentFeed(kContentSourceJavaScript, string16()) {}
  // Queues the script's "dispose" on the main queue.
  ~JavaScriptContentFeed() override;

  // The initialized feed of a "jsfeed:" URL given without the prefix; it
  // waits unattached until AttachScriptFeed.
  static ContentFeedPtr Create(const string16& url);
  // The feed of a script feed object of the page `page_id`, attached.
  static ContentFeedPtr CreateForScriptFeed(const VariantPtr& script_feed, int page_id,
                                            const string16& page_url);

  // Reads the script feed's properties and first items, registers for its
  // answers and sends a range asked for before. Nothing unless `script_feed`
  // is a script object.
  void AttachScriptFeed(const VariantPtr& script_feed, int page_id);
  // No script will answer: the feed is complete with what it has.
  void FinishWithoutScript();

  void LoadRange(const IndexRange& range) override;

  // An answer placed by its range (main thread). Items that repeat loaded
  // indexes are dropped; an answer whose item count differs from its range,
  // or that would leave a gap, is refused.
  void AddRangeItems(const IndexRange& range, const std::vector<ContentItemPtr>& items,
                     bool has_bounds, const IndexRange& bounds);

  const VariantPtr& scriptFeed() const { return scriptFeed_; }

 private:
  void RequestRange();
  ObjectWrapperPtr GetRangeLoadedListener();
  void RangeLoadedCallback(const VariantPtr& args);
  ContentItemPtr CreateItem(const VariantPtr& item_object);
  static void ParseRangeDocument(std::weak_ptr<ContentFeed> feed, string16 text, string16 base_url);

  VariantPtr scriptFeed_;
  int pageId_ = 0;
  ObjectWrapperPtr rangeLoadedListener_;
};

// The text's document (blank text kept, CDATA merged); null for empty or
// ill-formed text. Any thread.
DomDocumentPtr ParseXmlText(const string16& text, const string16& base_url);

// Reads one RSS item element into an item of `feed` (weakly held).
// Placeholder until the RSS reader is here: title, link, guid and
// description only. Any thread.
ContentItemPtr ReadScriptFeedItem(const DomNodePtr& element, const string16& base_url,
                                  const std::weak_ptr<ContentFeed>& feed);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_JAVASCRIPT_CONTENT_FEED_H_
