/*
 * Turns the images of one page into feed items by an expression and a template read from a rules
 * document. Image and link URLs are gathered on the main thread while the feed is made; ParsePage
 * later takes the rule from the loaded document and applies it to each image. The two URL lists
 * are what these steps share, and they must be complete before loading starts, because parsing
 * reads them on another thread without a lock.
 */
#include "core/feeds/vistrama_quick_content_feed.h"

#include <string>
#include <utility>

#include "core/feeds/browser_page.h"
#include "core/feeds/rss_content_feed.h"
#include "core/feeds/scanning_page_handler.h"
#include "core/feeds/vistrama_quick_page_handler.h"
#include "core/foundation/regex.h"
#include "core/foundation/replace_all.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"

namespace tesselo {

VistramaQuickContentFeed::VistramaQuickContentFeed(const string16& url)
    : RelativePagingContentFeed(kContentSourceQuickRules, url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetNavBarIcon(GetStaticImageUrl("site.vsquick"));
}

VistramaQuickContentFeed::VistramaQuickContentFeed(const string16& url, const DomNodeList& images,
                                                   const string16& page_url)
    : VistramaQuickContentFeed(url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  CollectPageImages(images, page_url);
}

std::shared_ptr<VistramaQuickContentFeed> VistramaQuickContentFeed::CreateForPage(
    const string16& page_url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The constructor is private, so std::make_shared cannot reach it.
  std::shared_ptr<VistramaQuickContentFeed> feed(new VistramaQuickContentFeed(page_url));
  BrowserPage* page = BrowserPage::FindByUrl(page_url);
  if (!page || !page->document()) return feed;
  DomNodeList images;
  page->document()->GetElementsByTagName(u"img", &images);
  feed->CollectPageImages(images, page->url());
  DomNodeList links;
  page->document()->GetElementsByTagName(u"link", &links);
  for (const DomNodePtr& link : links) {
    // A containing match, so a type followed by parameters still counts.
    if (!ContainsIgnoreCase(link->GetAttribute(u"type"), kQuickRulesLinkType)) continue;
    string16 url;
    if (!ResolvePageLink(page->url(), link->GetAttribute(u"href"), &url)) continue;
    // Replaces the page URL the feed was made with; a refused link leaves that URL in place and
    // the search goes on.
    feed->SetUrl(url);
    break;
  }
  return feed;
}

void VistramaQuickContentFeed::CollectPageImages(const DomNodeList& images,
                                                 const string16& page_url) {
  for (const DomNodePtr& image : images) {
    imageUrls_.push_back(ResolvePageUrlUnescaped(page_url, image->GetAttribute(u"src")));
    string16 link;
    // The walk starts at the image and ends at the nearest "a", even one without an "href";
    // anchors further out are not consulted.
    for (DomNodePtr node = image; node; node = node->GetParentElement()) {
      if (EqualsIgnoreCase(node->GetNodeName(), u"a")) {
        link = ResolvePageUrlUnescaped(page_url, node->GetAttribute(u"href"));
        break;
      }
    }
    // Pushed for every image, with or without an anchor, so that one index names the same image in
    // both lists.
    imageLinks_.push_back(std::move(link));
  }
}

bool VistramaQuickContentFeed::ParsePage(const DomDocumentPtr& document, const string16& url,
                                         ParsedPage* page) {
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  // The root's name and version are compared exactly: "1" is not "1.0", and unlike the child names
  // below, the root's name is not stripped of a prefix.
  if (!root || root->GetNodeName() != u"vistrama-quick" ||
      root->GetAttribute(u"version") != u"1.0") {
    return false;
  }
  string16 source, destination;
  DomNodeList children;
  root->GetChildNodes(&children);
  for (const DomNodePtr& child : children) {
    if (child->GetNodeType() != DomNode::kElementNode) continue;
    const string16 name = StripColonPrefix(child->GetNodeName());
    if (name == u"src") {
      // A repeated element overwrites the earlier one, so the last "src" and the last "dst" make
      // the rule.
      source = child->GetTextContent();
    } else if (name == u"dst") {
      destination = child->GetTextContent();
    }
  }
  if (source.empty() || destination.empty()) return false;
  const Regex expression(source);
  if (!expression.IsValid()) return false;
  for (size_t i = 0; i < imageUrls_.size() && i < imageLinks_.size(); ++i) {
    ApplyQuickRule(expression, destination, imageUrls_[i], imageLinks_[i], &page->items);
  }
  // A usable rule that matches no image is still a success, just without new items.
  return true;
}

// With the expression "(.*)/small/(.*)" and the template "{1}/large/{2}", an image URL ending in
// "/pics/small/7.jpg" gives a first group ending in "/pics" and a second of "7.jpg", so the
// content URL ends in "/pics/large/7.jpg".
void VistramaQuickContentFeed::ApplyQuickRule(const Regex& expression, const string16& destination,
                                              const string16& image_url, const string16& image_link,
                                              std::vector<ContentItemPtr>* items) {
  RegexMatch match;
  if (!expression.Match(image_url, &match)) return;
  string16 rewritten = destination;
  // Numbering starts at 1, so "{0}" in a template stays as written. The closing brace is part of
  // the search text, which keeps "{1}" from matching inside "{10}".
  for (size_t group = 1; group < match.GetGroupCount(); ++group) {
    string16 text;
    match.GetGroup(static_cast<int>(group), &text);
    ReplaceAll(&rewritten, u"{" + Utf8ToUtf16(std::to_string(group)) + u"}", text);
  }
  // Both are taken as they stand (no base): only absolute web URLs remain.
  const string16 thumbnail = WebUrlOrEmpty(string16(), image_url);
  const string16 content = WebUrlOrEmpty(string16(), rewritten);
  if (thumbnail.empty() || content.empty()) return;

  // weak_from_this is empty until a shared_ptr owns the feed, so items made from within the
  // constructor could not refer back to it.
  auto item = std::make_shared<ContentItem>(weak_from_this());
  MediaResource thumbnail_resource;
  thumbnail_resource.url = thumbnail;
  item->thumbnails_.push_back(std::move(thumbnail_resource));
  MediaResource content_resource;
  content_resource.url = content;
  item->contents_.push_back(std::move(content_resource));
  // The link is optional, unlike the two URLs above: without a usable one the item is kept with an
  // empty link and guid, which IndexFeedItems skips, and it can still be found by its thumbnail or
  // content.
  item->link_ = WebUrlOrEmpty(string16(), image_link);
  item->guid_ = item->link_;
  items->push_back(std::move(item));
}

}  // namespace tesselo
