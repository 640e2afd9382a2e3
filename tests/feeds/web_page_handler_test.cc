#include "core/feeds/web_page_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/local_file_page_handler.h"
#include "core/feeds/rss_page_handler.h"
#include "core/feeds/scanning_page_handler.h"
#include "core/feeds/vistrama_quick_page_handler.h"
#include "feeds/fake_browser_page.h"

namespace tesselo {
namespace {

// A feed whose items and updates the test controls.
ContentFeedPtr MakeFeed(const string16& url, const std::vector<std::string>& links) {
  auto feed = std::make_shared<ContentFeed>(kContentSourcePlain, url);
  feed->Initialize();
  for (const std::string& link : links) {
    auto item = std::make_shared<ContentItem>(feed);
    item->link_ = url + u"/" + string16(link.begin(), link.end());
    item->guid_ = string16(link.begin(), link.end());
    item->thumbnails_.push_back(MediaResource{item->link_ + u"_t.jpg", {}, {}});
    item->contents_.push_back(MediaResource{item->link_ + u".jpg", {}, {}});
    feed->AddItem(item, url, true);
  }
  return feed;
}

void AddItemTo(const ContentFeedPtr& feed, const string16& link) {
  auto item = std::make_shared<ContentItem>(feed);
  item->link_ = link;
  feed->AddItem(item, feed->GetUrl(), true);
}

// Opens the registration machinery to the test.
class TestHandler : public ScanningPageHandler {
 public:
  void Register(const ContentFeedPtr& feed, const string16& link_id, BrowserPage* page) {
    RegisterFeed(feed, link_id, page);
  }
  ItemIndex* MakeContext(BrowserPage* page) {
    auto context = std::make_unique<IndexedContext>();
    ItemIndex* index = &context->index;
    page->SetHandlerContext(this, std::move(context));
    return index;
  }
};

TEST(WebPageHandlerList, IsMadeOnceInItsOrder) {
  const std::vector<WebPageHandler*>& first = WebPageHandler::GetHandlers();
  const std::vector<WebPageHandler*>& second = WebPageHandler::GetHandlers();
  EXPECT_EQ(&first, &second);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_NE(dynamic_cast<RssPageHandler*>(first[0]), nullptr);
  EXPECT_NE(dynamic_cast<VistramaQuickPageHandler*>(first[1]), nullptr);
  EXPECT_NE(dynamic_cast<LocalFilePageHandler*>(first[2]), nullptr);
  EXPECT_EQ(first[0]->names(), std::vector<string16>{u"mediarss"});
  EXPECT_EQ(first[1]->names(), std::vector<string16>{u"vistramaquick"});
  EXPECT_TRUE(first[2]->names().empty());
}

TEST(ItemIndexTest, FirstEntryWinsAndMissesLeaveOutputsAlone) {
  ContentFeedPtr a = MakeFeed(u"http://a.example", {"x"});
  ContentFeedPtr b = MakeFeed(u"http://b.example", {"x"});
  ItemIndex index;
  IndexItem(&index, u"*", u"linkUrl", u"http://same", a, a->items()[0]);
  IndexItem(&index, u"*", u"linkUrl", u"http://same", b, b->items()[0]);
  IndexItem(&index, u"b", u"linkUrl", u"http://same", b, b->items()[0]);

  ContentFeedPtr feed;
  ContentItemPtr item;
  ASSERT_TRUE(LookupItem(index, u"*", u"linkUrl", u"http://same", &feed, &item));
  EXPECT_EQ(feed, a);
  EXPECT_EQ(item, a->items()[0]);
  ASSERT_TRUE(LookupItem(index, u"b", u"linkUrl", u"http://same", &feed, &item));
  EXPECT_EQ(feed, b);

  // Keys compare case-sensitively, and a miss touches nothing.
  EXPECT_FALSE(LookupItem(index, u"*", u"linkUrl", u"http://SAME", &feed, &item));
  EXPECT_FALSE(LookupItem(index, u"*", u"uid", u"http://same", &feed, &item));
  EXPECT_EQ(feed, b);
  EXPECT_EQ(item, b->items()[0]);
}

class ImageLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = DomDocument::ParseHtml(
        "<html><body>"
        "<a id='hit' href='/p/linked'><img id='i1' src='/other.jpg'></a>"
        "<a href='/p/none'><img id='i2' src='thumbs/t%20one.jpg'></a>"
        "<img id='i3' src='/full/c.jpg'>"
        "<img id='i4' src='/nothing.jpg'>"
        "<a id='a5' href='/p/none' src='/full/c.jpg'>text</a>"
        "<a href='\n /p/linked '><img id='i6' src='/other.jpg'></a>"
        "<img id='i7' src=' \t/full/c.jpg\n'>"
        "</body></html>",
        kPage, 0);
    ASSERT_TRUE(document_);
    linked_ = MakeFeed(u"http://site.example/p", {"linked"});
    thumbs_ = MakeFeed(u"http://site.example/x", {"t"});
    thumbs_->items()[0]->thumbnails_[0].url = u"http://site.example/dir/thumbs/t one.jpg";
    contents_ = MakeFeed(u"http://site.example/y", {"c"});
    contents_->items()[0]->contents_[0].url = u"http://site.example/full/c.jpg";
    for (const ContentFeedPtr& feed : {linked_, thumbs_, contents_}) {
      const ContentItemPtr& item = feed->items()[0];
      IndexItem(&index_, u"*", u"linkUrl", item->link_, feed, item);
      IndexItem(&index_, u"*", u"thumbnailUrl", item->thumbnails_[0].url, feed, item);
      IndexItem(&index_, u"*", u"contentUrl", item->contents_[0].url, feed, item);
    }
  }

  PageElementInfo Element(const char16* id) {
    return PageElementInfo(document_->GetElementById(id), kPage);
  }

  static constexpr const char16* kPage = u"http://site.example/dir/page.html";
  DomDocumentPtr document_;
  ContentFeedPtr linked_, thumbs_, contents_;
  ItemIndex index_;
};

TEST_F(ImageLookupTest, AnchorLinkThenThumbnailThenContent) {
  struct Case {
    const char16* id;
    ContentFeedPtr want;  // null: not found
  };
  const Case cases[] = {
      {u"i1", linked_},    // the anchor's href names an item
      {u"i2", thumbs_},    // href misses; the resolved, unescaped src is a thumbnail
      {u"i3", contents_},  // no anchor; the src is a content
      {u"i4", nullptr},   {u"a5", contents_},  // an anchor is its own anchor; its own src is read
      {u"i6", linked_},                        // white space around the href is not part of it
      {u"i7", contents_},                      // nor around the src
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id, c.id + std::char_traits<char16>::length(c.id)));
    ContentFeedPtr feed;
    ContentItemPtr item;
    const PageElementInfo element = Element(c.id);
    ASSERT_TRUE(element.node);
    EXPECT_EQ(FindImageItem(index_, kPage, element, &feed, &item), c.want != nullptr);
    EXPECT_EQ(feed, c.want);
    if (c.want) {
      EXPECT_EQ(item, c.want->items()[0]);
    }
  }
  EXPECT_EQ(Element(u"i6").href, u"http://site.example/p/linked");
  EXPECT_EQ(Element(u"i7").src, u"http://site.example/full/c.jpg");
}

TEST(FeedRegistrationTest, FirstUpdateIndexesUnderScopeAndStarThenDisconnects) {
  TestHandler handler;
  FakeBrowserPage page(u"http://site.example/");
  ItemIndex* index = handler.MakeContext(&page);

  ContentFeedPtr named = MakeFeed(u"http://site.example/named", {"n1", "n2"});
  ContentFeedPtr unnamed = MakeFeed(u"http://site.example/unnamed", {"u1"});
  unnamed->webLink_ = u"http://site.example/web";
  ContentFeedPtr empty = MakeFeed(u"http://site.example/empty", {});
  handler.Register(named, u"gallery", &page);
  handler.Register(unnamed, u"", &page);
  handler.Register(empty, u"", &page);
  EXPECT_EQ(page.feeds(), (std::vector<ContentFeedPtr>{named, unnamed, empty}));
  EXPECT_EQ(handler.RegistrationCount(&page), 3u);

  // A first update without items neither indexes nor makes the page
  // launchable, and later updates are no longer heard.
  empty->feedUpdated_.emit(empty);
  EXPECT_FALSE(page.launchable());
  AddItemTo(empty, u"http://site.example/late");
  empty->feedUpdated_.emit(empty);
  EXPECT_FALSE(page.launchable());
  EXPECT_TRUE(index->empty());

  named->feedUpdated_.emit(named);
  EXPECT_TRUE(page.launchable());
  unnamed->feedUpdated_.emit(unnamed);

  ContentFeedPtr feed;
  ContentItemPtr item;
  const ContentItemPtr& n2 = named->items()[1];
  for (const char16* scope : {u"gallery", u"*"}) {
    EXPECT_TRUE(LookupItem(*index, scope, u"linkUrl", n2->link_, &feed, &item));
    EXPECT_EQ(item, n2);
    EXPECT_TRUE(LookupItem(*index, scope, u"thumbnailUrl", n2->thumbnails_[0].url, &feed, &item));
    EXPECT_TRUE(LookupItem(*index, scope, u"contentUrl", n2->contents_[0].url, &feed, &item));
    EXPECT_TRUE(LookupItem(*index, scope, u"uid", u"n2", &feed, &item));
    EXPECT_EQ(feed, named);
  }
  // Without a link id the scope is the feed's web link.
  EXPECT_TRUE(LookupItem(*index, u"http://site.example/web", u"uid", u"u1", &feed, &item));
  EXPECT_EQ(feed, unnamed);
  EXPECT_FALSE(LookupItem(*index, u"*", u"linkUrl", u"http://site.example/late", &feed, &item));

  // A second update of a feed already heard changes nothing.
  AddItemTo(named, u"http://site.example/named/n3");
  named->feedUpdated_.emit(named);
  EXPECT_FALSE(LookupItem(*index, u"*", u"linkUrl", u"http://site.example/named/n3", &feed, &item));
  // Registrations stay until the page is forgotten.
  EXPECT_EQ(handler.RegistrationCount(&page), 3u);
  handler.ForgetPage(&page);
}

TEST(FeedRegistrationTest, PageWithoutContextIsStillMadeLaunchable) {
  TestHandler handler;
  FakeBrowserPage page(u"http://site.example/");
  ContentFeedPtr feed = MakeFeed(u"http://site.example/f", {"x"});
  handler.Register(feed, u"", &page);
  feed->feedUpdated_.emit(feed);
  EXPECT_TRUE(page.launchable());
  EXPECT_EQ(handler.GetContext(&page), nullptr);
  handler.ForgetPage(&page);
}

TEST(FeedRegistrationTest, ForgetPageDropsOnlyThatPagesRegistrations) {
  TestHandler handler;
  FakeBrowserPage first(u"http://one.example/");
  FakeBrowserPage second(u"http://two.example/");
  ItemIndex* first_index = handler.MakeContext(&first);
  ItemIndex* second_index = handler.MakeContext(&second);
  ContentFeedPtr a = MakeFeed(u"http://one.example/a", {"a"});
  ContentFeedPtr b = MakeFeed(u"http://one.example/b", {"b"});
  ContentFeedPtr c = MakeFeed(u"http://two.example/c", {"c"});
  handler.Register(a, u"", &first);
  handler.Register(b, u"", &first);
  handler.Register(c, u"", &second);

  handler.ForgetPage(&first);
  EXPECT_EQ(handler.RegistrationCount(&first), 0u);
  EXPECT_EQ(handler.RegistrationCount(&second), 1u);
  // The forgotten page hears nothing more; the other page still does.
  a->feedUpdated_.emit(a);
  EXPECT_TRUE(first_index->empty());
  EXPECT_FALSE(first.launchable());
  c->feedUpdated_.emit(c);
  EXPECT_FALSE(second_index->empty());
  EXPECT_TRUE(second.launchable());
  handler.ForgetPage(&second);
  EXPECT_EQ(handler.RegistrationCount(nullptr), 0u);
}

TEST(FeedRegistrationTest, PageDestroyedWithoutForgetLeavesNothingDangling) {
  TestHandler handler;
  ContentFeedPtr feed = MakeFeed(u"http://gone.example/f", {"x"});
  ContentFeedPtr quiet = MakeFeed(u"http://gone.example/q", {"y"});
  std::weak_ptr<ContentFeed> quiet_ref = quiet;
  {
    FakeBrowserPage page(u"http://gone.example/");
    handler.MakeContext(&page);
    handler.Register(feed, u"", &page);
    handler.Register(quiet, u"", &page);
  }
  quiet.reset();
  // The update finds no page: nothing is touched, the registration goes.
  feed->feedUpdated_.emit(feed);
  EXPECT_EQ(handler.RegistrationCount(nullptr), 1u);
  // A feed that never updates is let go with the next registration.
  FakeBrowserPage other(u"http://other.example/");
  handler.Register(MakeFeed(u"http://other.example/f", {}), u"", &other);
  EXPECT_TRUE(quiet_ref.expired());
  EXPECT_EQ(handler.RegistrationCount(nullptr), 1u);
  handler.ForgetPage(&other);
}

TEST(ScanningHandlers, ImagesOfUnscannedPagesOrOtherElementsAreRefused) {
  RssPageHandler rss;
  VistramaQuickPageHandler quick;
  const string16 url = u"http://site.example/page.html";
  FakeBrowserPage page(url);
  // XML keeps the element name's case.
  DomDocumentPtr document = DomDocument::ParseXml(
      "<html><a href='http://site.example/p/1'><IMG id='upper' src='x.jpg'/></a>"
      "<a href='http://site.example/p/1'><div id='div' src='x.jpg'/></a></html>",
      url, 0);
  ASSERT_TRUE(document);
  DomNodeList upper, divs;
  document->GetElementsByTagName(u"IMG", &upper);
  document->GetElementsByTagName(u"div", &divs);
  ASSERT_EQ(upper.size(), 1u);
  ASSERT_EQ(divs.size(), 1u);
  const PageElementInfo image(upper[0], url);
  const PageElementInfo div(divs[0], url);
  EXPECT_EQ(image.nodeName, u"IMG");

  for (ScanningPageHandler* handler : std::vector<ScanningPageHandler*>{&rss, &quick}) {
    EXPECT_FALSE(handler->AcceptsImage(&page, image)) << "no context yet";
  }
  ContentFeedPtr feed = MakeFeed(u"http://site.example", {"p/1"});
  auto rss_context = std::make_unique<RssPageHandler::RssContext>();
  IndexItem(&rss_context->index, u"*", u"linkUrl", feed->items()[0]->link_, feed, feed->items()[0]);
  page.SetHandlerContext(&rss, std::move(rss_context));
  auto quick_context = std::make_unique<VistramaQuickPageHandler::VistramaQuickContext>();
  IndexItem(&quick_context->index, u"*", u"linkUrl", feed->items()[0]->link_, feed,
            feed->items()[0]);
  page.SetHandlerContext(&quick, std::move(quick_context));

  for (ScanningPageHandler* handler : std::vector<ScanningPageHandler*>{&rss, &quick}) {
    EXPECT_TRUE(handler->AcceptsImage(&page, image));
    ContentFeedPtr found;
    ContentItemPtr item;
    EXPECT_TRUE(handler->GetImageItem(&page, image, &found, &item));
    EXPECT_EQ(item, feed->items()[0]);
    EXPECT_FALSE(handler->AcceptsImage(&page, div));
  }
}

TEST(ScanningHandlers, AMarkedLinkWithTheStarIdGivesNoItemlessAnswers) {
  RssPageHandler rss;
  const string16 url = u"http://site.example/page.html";
  FakeBrowserPage page(url);
  page.SetDocument(DomDocument::ParseHtml(
      "<html><head><link class='mbf-only' id='*' type='application/rss+xml' href='f.xml'>"
      "</head><body><a href='/p/1'><img id='i' src='x.jpg'></a></body></html>",
      url, 0));
  rss.ScanPage(&page);
  EXPECT_TRUE(page.launchable());
  EXPECT_TRUE(page.feeds().empty());
  auto* context = static_cast<RssPageHandler::RssContext*>(rss.GetContext(&page));
  ASSERT_TRUE(context);
  const PageElementInfo element(page.document()->GetElementById(u"i"), url);

  // The look-up by "*" finds the marked link's feed, without an item...
  ContentFeedPtr feed;
  ContentItemPtr item;
  EXPECT_TRUE(RssPageHandler::FindMarkedImageItem(context, url, element, &feed, &item));
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->GetUrl(), u"http://site.example/f.xml");
  EXPECT_FALSE(item);
  // ...so the image stands for no item, and the caller's outputs stay.
  const ContentItemPtr earlier = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
  item = earlier;
  feed.reset();
  EXPECT_FALSE(rss.AcceptsImage(&page, element));
  EXPECT_FALSE(rss.GetImageItem(&page, element, &feed, &item));
  EXPECT_EQ(item, earlier);
  EXPECT_FALSE(feed);
}

TEST(ScanningHandlers, PagesWithoutDocumentOrLinksGetNothing) {
  RssPageHandler rss;
  VistramaQuickPageHandler quick;
  FakeBrowserPage page(u"http://site.example/");
  ContentFeedPtr feed;
  for (WebPageHandler* handler : std::vector<WebPageHandler*>{&rss, &quick}) {
    handler->ScanPage(&page);
    EXPECT_FALSE(handler->GetPageFeed(&page, &feed));
  }
  page.SetDocument(
      DomDocument::ParseHtml("<html><body><img src='a.jpg'></body></html>", page.url(), 0));
  for (WebPageHandler* handler : std::vector<WebPageHandler*>{&rss, &quick}) {
    handler->ScanPage(&page);
    EXPECT_EQ(handler->GetContext(&page), nullptr) << "no link elements, no context";
    EXPECT_FALSE(handler->GetPageFeed(&page, &feed));
  }
  EXPECT_TRUE(page.feeds().empty());
}

TEST(ResolvePageLinkTest, WebPagesNameOnlyWebLinks) {
  struct Case {
    const char16* page;
    const char16* href;
    bool ok;
    const char16* url;
  };
  const Case cases[] = {
      {u"http://site.example/a/p.html", u"feed.xml", true, u"http://site.example/a/feed.xml"},
      {u"http://site.example/a/p.html", u"https://x.example/f", true, u"https://x.example/f"},
      {u"http://site.example/a/p.html", u"", true, u""},
      {u"http://site.example/a/p.html", u"file:///etc/passwd", false, u""},
      {u"http://site.example/a/p.html", u"FILE:///etc/passwd", false, u""},
      {u"http://site.example/a/p.html", u"thumbnail:file:///x.jpg", false, u""},
      {u"http://site.example/a/p.html", u"resource:/x.xml", false, u""},
      {u"http://site.example/a/p.html", u"feed:http://x.example/f", false, u""},
      {u"about:blank", u"file:///etc/passwd", false, u""},
      {u"file:///home/u/p.html", u"feed.xml", true, u"file:///home/u/feed.xml"},
      // White space around the link is not part of it, on any page.
      {u"file:///home/u/p.html", u"\n  feed.xml \t", true, u"file:///home/u/feed.xml"},
      {u"http://site.example/a/p.html", u" \r\nfeed.xml\n", true,
       u"http://site.example/a/feed.xml"},
      {u"file:///home/u/p.html", u" \n ", true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.href, c.href + std::char_traits<char16>::length(c.href)));
    string16 url = u"untouched";
    EXPECT_EQ(ResolvePageLink(c.page, c.href, &url), c.ok);
    if (c.ok) {
      EXPECT_EQ(url, c.url);
    }
  }
}

}  // namespace
}  // namespace tesselo
