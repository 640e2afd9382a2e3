// A feed of the images of one page, rewritten by the rule of a quick-rules
// document: the document's "src" expression must match an image's whole URL,
// and its "dst" template ("{1}" for group 1, ...) gives the media to show.
#ifndef VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_CONTENT_FEED_H_

#include <memory>
#include <vector>

#include "core/feeds/relative_paging_content_feed.h"

namespace tesselo {

class Regex;

// Main thread only, except ParsePage and the ApplyQuickRule it calls, which
// run on the loader's parsing thread and only read the image lists (fixed
// once the feed is made).
class VistramaQuickContentFeed : public RelativePagingContentFeed {
 public:
  // A feed for the rules document at `url` over the page's "img" elements.
  VistramaQuickContentFeed(const string16& url, const DomNodeList& images,
                           const string16& page_url);

  // A feed for the live page at `page_url`: its images, and the first
  // quick-rules link as its URL (the page URL without one). A page that is not
  // loaded gives a feed without images. Not initialized.
  static std::shared_ptr<VistramaQuickContentFeed> CreateForPage(const string16& page_url);

  bool IsHtmlDocument() override { return false; }
  // Only items: the rules document names no other pages.
  bool ParsePage(const DomDocumentPtr& document, const string16& url, ParsedPage* page) override;

  // Appends one item when `expression` matches the whole image URL. Item URLs
  // are web URLs only: a rule or a remote page naming a local file, thumbnail
  // or resource URL gives no item.
  void ApplyQuickRule(const Regex& expression, const string16& destination,
                      const string16& image_url, const string16& image_link,
                      std::vector<ContentItemPtr>* items);

  const std::vector<string16>& imageUrls() const { return imageUrls_; }
  const std::vector<string16>& imageLinks() const { return imageLinks_; }

 private:
  explicit VistramaQuickContentFeed(const string16& url);
  void CollectPageImages(const DomNodeList& images, const string16& page_url);

  // Parallel lists: each image's resolved "src" and the "href" of its
  // nearest "a" (empty without one).
  std::vector<string16> imageUrls_;
  std::vector<string16> imageLinks_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_CONTENT_FEED_H_
