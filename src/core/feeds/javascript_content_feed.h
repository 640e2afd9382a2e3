// Feeds whose items come from a feed object of a site script ("jsfeed:"
// URIs): the engine asks the script for ranges of item indexes with
// "loadRange" and receives the answers through "rangeLoaded2"/"rangeLoaded".
#ifndef VISTRAMA_CORE_FEEDS_JAVASCRIPT_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_JAVASCRIPT_CONTENT_FEED_H_

#include <memory>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/javascript_property_group.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/object_wrapper.h"
#include "core/foundation/variant.h"

namespace tesselo {

// Held by shared pointer; main thread only, except that text answers are
// parsed on the feed worker pool.
using ScriptFeedLookup = ScriptObjectLookup;

class JavaScriptContentFeed : public ContentFeed {
 public:
  JavaScriptContentFeed() : ContentFeed(kContentSourceJavaScript, string16()) {}
  // Queues the script's "dispose" on the main queue.
  ~JavaScriptContentFeed() override;

  // The initialized feed of a "jsfeed:" URL given without the prefix. When a
  // live page's script answers for the URL it comes back attached; otherwise
  // a page is loaded for the URL and the feed attaches when that page's script
  // answers, or finishes without script when none will.
  static ContentFeedPtr Create(const string16& url);
  // The feed of a script feed object of `handler`'s page, attached; the feed
  // keeps the handler.
  static ContentFeedPtr CreateForPageHandler(const std::shared_ptr<JavaScriptPageHandler>& handler,
                                             const VariantPtr& script_feed);

  // How feeds made from a URL find their script feed object. Process-wide;
  // replaces the earlier lookup. Main thread only.
  static void SetScriptFeedLookup(ScriptFeedLookup lookup);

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
  void OnScriptFeedReady(const VariantPtr& script_feed, int page_id,
                         const std::shared_ptr<JavaScriptPageHandler>& page_handler);
  void RequestRange();
  ObjectWrapperPtr GetRangeLoadedListener();
  void RangeLoadedCallback(const VariantPtr& args);
  ContentItemPtr CreateItem(const VariantPtr& item_object);

  VariantPtr scriptFeed_;
  // The handler of the page whose script answered; kept so that a page
  // loaded for this feed lives as long as the feed.
  std::shared_ptr<JavaScriptPageHandler> pageHandler_;
  int pageId_ = 0;
  ObjectWrapperPtr rangeLoadedListener_;
};

// The text's document (blank text kept, CDATA merged); null for empty or
// ill-formed text. Any thread.
DomDocumentPtr ParseXmlText(const string16& text, const string16& base_url);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_JAVASCRIPT_CONTENT_FEED_H_
