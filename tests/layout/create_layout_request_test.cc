// Create requests through the real main loop, the style-sheet pool, curl and
// a loopback server that plays the vendor's script host.
#include "core/layout/create_layout_request.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/feeds/local_file_content_feed.h"
#include "core/foundation/dom_document.h"
#include "core/layout/description.h"
#include "core/layout/text_nodes.h"
#include "layout/layout_request_fixture.h"
#include "layout/recording_render_context.h"
#include "support/temp_dir.h"

namespace vistrama_layout {
namespace {

using tesselo::kContentSourceIPhoto;
using tesselo::kContentSourceLocalFolder;
using tesselo::kContentSourceRss;
using Strings = std::vector<std::string>;

const char kItemXml[] = "<item><title>T</title><link>http://x.test/1</link></item>";

// A main layout whose one box's id describes the input document: the root's
// local name, its vs:state, its last child's local name and how many
// vs:feedData children it has.
const std::string kShapeSheet = Sheet(
    "<xsl:if test='local-name(/*) != \"skip\"'><xul:window><xul:box id='{concat(local-name(/*), "
    "\"|\", /*/@vs:state, \"|\", local-name(/*/*[last()]), \"|\", count(/*/vs:feedData))}'/>"
    "</xul:window></xsl:if>");

tesselo::DomNodePtr FeedData(const std::string& inner) {
  tesselo::DomDocumentPtr document = tesselo::DomDocument::ParseXml(
      "<vs:feedData xmlns:vs='http://schemas.vistrama.com/layout/2008'>" + inner + "</vs:feedData>",
      string16(), 0);
  return document ? document->GetDocumentElement() : nullptr;
}

// A request that cannot or must not load a sheet ends inside Start, tells
// the listener there, and reads nothing at all.
TEST_F(LayoutRequestTest, RefusedOrMissingSheetCompletesInsideStart) {
  const std::string local_sheet = WriteFile("local.xslt", Sheet(Window("", "from-file")));
  struct Case {
    const char* name;
    std::string sheet;
    bool feedGone;
  };
  const Case cases[] = {
      {"no sheet, feed gone", "", true},
      {"untrusted host", "https://evil.example/x.xslt", false},
      {"vendor host over plain http", "http://vendor.test/x.xslt", false},
      {"lookalike vendor host", "https://vendor.test.evil.example/x.xslt", false},
      {"file: sheet of a remote feed", "file://" + local_sheet, false},
      {"FILE: in capitals", "FILE://" + local_sheet, false},
      {"resource: naming another scheme", "resource:file://" + local_sheet, false},
      {"resource: leaving the folder", "resource:/../x.xslt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFeedPtr feed = MakeFeed(kContentSourceRss);
    ContentItemPtr item = MakeItem(feed, kItemXml, c.sheet);
    if (c.feedGone) feed.reset();
    RecordingListener listener;
    bool deleted = false;
    auto* request = new TrackedCreateRequest(&deleted);
    request->set_listener(&listener);
    request->Start(item, 2, false);
    EXPECT_EQ(1, listener.calls_);
    EXPECT_TRUE(listener.layouts_.empty());
    EXPECT_FALSE(deleted);
    request->Release();
    EXPECT_TRUE(deleted);
    loop_.RunOnce(0);
    EXPECT_EQ(Strings{}, factory_.urls());
  }
}

// A file: sheet is a local feed's own; for those items it is read and used.
TEST_F(LayoutRequestTest, FileSheetsServeOnlyLocalFeeds) {
  const std::string path = WriteFile("local.xslt", Sheet(Window("", "from-file")));
  const std::string url = "file://" + path;
  struct Case {
    tesselo::ContentSources source;
    bool used;
  };
  const Case cases[] = {
      {kContentSourceLocalFolder, true},
      {kContentSourceIPhoto, true},
      {kContentSourceRss, false},
      {tesselo::kContentSourceJavaScript, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    tesselo::XsltLoader::ForgetAllForTesting();
    const size_t requests_before = factory_.urls().size();
    ContentFeedPtr feed = MakeFeed(c.source);
    RecordingListener listener;
    RunCreate(MakeItem(feed, kItemXml, url), 2, false, &listener);
    const Strings all_requests = factory_.urls();
    const Strings requests(all_requests.begin() + static_cast<std::ptrdiff_t>(requests_before),
                           all_requests.end());
    if (c.used) {
      EXPECT_EQ(Strings{"from-file"}, listener.Ids());
      EXPECT_EQ(Strings{url}, requests);
    } else {
      EXPECT_TRUE(listener.layouts_.empty());
      EXPECT_EQ(Strings{}, requests);
    }
  }
}

TEST_F(LayoutRequestTest, SheetOfTheItemElseOfTheFeedItemElseTheDefault) {
  ServeSheet("/item.xslt", Sheet(Window("", "from-item")));
  ServeSheet("/feed.xslt", Sheet(Window("", "from-feed")));
  ServeSheet("/layout/default.xslt", Sheet(Window("", "from-default")));
  struct Case {
    const char* name;
    std::string itemSheet;
    std::string feedSheet;
    const char* root;
  };
  const Case cases[] = {
      {"item", ServerUrl("/item.xslt"), ServerUrl("/feed.xslt"), "from-item"},
      {"feed item", "", ServerUrl("/feed.xslt"), "from-feed"},
      {"default", "", "", "from-default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFeedPtr feed = MakeFeed();
    feed->feedItem()->stylesheetUrl_ = U16(c.feedSheet);
    RecordingListener listener;
    RunCreate(MakeItem(feed, kItemXml, c.itemSheet), 2, false, &listener);
    EXPECT_EQ(Strings{c.root}, listener.Ids());
  }
}

// Without a vendor host there is no remote default: an item whose feed
// names no sheet is laid out by the engine's own, and nothing is asked of
// the network.
TEST_F(LayoutRequestTest, WithoutAVendorHostTheDefaultIsTheLocalSheet) {
  tesselo::SetTrustedHostsForTesting({}, {u"127.0.0.1"});
  SetDefaultStyleSheetUrlForTesting(string16());
  ASSERT_EQ(GetDefaultStyleSheetUrl(), u"");
  WriteResource("default.xslt", Sheet(Window("", "from-local")));
  const size_t requests_before = server_->requests().size();
  ContentFeedPtr feed = MakeFeed();
  RecordingListener listener;
  RunCreate(MakeItem(feed, kItemXml, ""), 2, false, &listener);
  EXPECT_EQ(Strings{"from-local"}, listener.Ids());
  EXPECT_EQ(server_->requests().size(), requests_before);
}

// The item's text (or its override, even empty) with the state and the
// feed's data as last child; without text, the feed data alone.
TEST_F(LayoutRequestTest, InputDocumentCarriesStateAndFeedData) {
  ServeSheet("/shape.xslt", kShapeSheet);
  struct Case {
    const char* name;
    bool feedData;
    const char* override;  // null: no override property
    int state;
    const char* root;
  };
  const Case cases[] = {
      {"item with feed data", true, nullptr, 4, "item|selected|feedData|1"},
      {"item without feed data", false, nullptr, 6, "item|full-screen|link|0"},
      {"state 0", true, nullptr, 0, "item||feedData|1"},
      {"state out of range counts as 0", true, nullptr, 9, "item||feedData|1"},
      {"override text", true, "<other><x/></other>", 3, "other|thumbnail-hover|feedData|1"},
      {"empty override: the feed data alone", true, "", 4, "feedData||title|0"},
      {"empty override, no feed data", false, "", 4, "feedData|||0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFeedPtr feed = MakeFeed();
    if (c.feedData) feed->SetFeedData(FeedData("<title>F</title>"));
    ContentItemPtr item = MakeItem(feed, kItemXml, ServerUrl("/shape.xslt"));
    if (c.override) {
      item->Set(tesselo::kItemXmlOverrideKey, U16(c.override),
                tesselo::PropertyGroup::kChangeExternal);
    }
    RecordingListener listener;
    RunCreate(item, c.state, false, &listener);
    EXPECT_EQ(Strings{c.root}, listener.Ids());
  }
}

// Parameters come from the item, its feed, the preferences, the system
// properties, in that order; one found nowhere is not passed (the sheet's
// default applies) and each name is recorded once over all passes. Values
// are strings, quotes and all.
TEST_F(LayoutRequestTest, ParametersResolveThroughItemFeedPreferencesSystem) {
  std::string params;
  std::string boxes;
  for (const char* name : {"test.a", "test.b", "test.c", "test.d", "test.missing", "test.q"}) {
    params += std::string("<xsl:param name='vs:") + name + "' select='\"dflt\"'/>";
    boxes += std::string("<xul:box id='") + name + "={$vs:" + name + "}'/>";
  }
  // No main layout here, so the remote default runs too, declaring one name
  // again and one new.
  ServeSheet("/params.xslt", Sheet(LayoutSet("<xul:window id='params'><xul:vbox id='root'>" +
                                             boxes + "</xul:vbox></xul:window>"),
                                   params));
  ServeSheet("/layout/default.xslt",
             Sheet(Window("", "main"),
                   "<xsl:param name='vs:test.missing'/><xsl:param name='vs:test.other'/>"));
  ContentFeedPtr feed = MakeFeed();
  ContentItemPtr item = MakeItem(feed, kItemXml, ServerUrl("/params.xslt"));
  using tesselo::PropertyGroup;
  for (const char16_t* name : {u"test.a"}) item->Set(name, u"item", PropertyGroup::kChangeExternal);
  item->Set(u"test.q", u"it's \"both\" & <more>", PropertyGroup::kChangeExternal);
  for (const char16_t* name : {u"test.a", u"test.b"}) {
    feed->Set(name, u"feed", PropertyGroup::kChangeExternal);
  }
  for (const char16_t* name : {u"test.a", u"test.b", u"test.c"}) SetPreference(name, u"pref");
  for (const char16_t* name : {u"test.a", u"test.b", u"test.c", u"test.d"}) {
    SetSystemProperty(name, u"sys");
  }
  RecordingListener listener;
  RunCreate(item, 2, false, &listener);
  EXPECT_EQ((Strings{"root", "test.a=item", "test.b=feed", "test.c=pref", "test.d=sys",
                     "test.missing=dflt", "test.q=it's \"both\" & <more>"}),
            listener.Ids("params"));
  EXPECT_EQ(Strings{"main"}, listener.Ids());
  Strings used;
  for (const string16& name : listener.usedParameters_) used.push_back(U8(name));
  EXPECT_EQ(
      (Strings{"test.a", "test.b", "test.c", "test.d", "test.missing", "test.q", "test.other"}),
      used);
}

TEST_F(LayoutRequestTest, SysLocaleIsDefaultOnlyForFileSheets) {
  const std::string sheet = Sheet("<xul:window><xul:box id='{$vs:sys.locale}'/></xul:window>",
                                  "<xsl:param name='vs:sys.locale'/>");
  ServeSheet("/locale.xslt", sheet);
  WriteResource("locale.xslt", sheet);
  const std::string file = "file://" + WriteFile("locale.xslt", sheet);
  SetSystemProperty(u"sys.locale", u"de_DE");
  struct Case {
    const char* name;
    tesselo::ContentSources source;
    std::string url;
    const char* locale;
  };
  const Case cases[] = {
      {"remote sheet", kContentSourceRss, ServerUrl("/locale.xslt"), "de_DE"},
      {"file: sheet of a local folder", kContentSourceLocalFolder, file, "default"},
      {"resource sheet (a file below the resources)", kContentSourceRss, "resource:/locale.xslt",
       "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener listener;
    RunCreate(MakeItem(MakeFeed(c.source), kItemXml, c.url), 2, false, &listener);
    EXPECT_EQ(Strings{c.locale}, listener.Ids());
  }
}

// What the sheet gives: windows by id (the first of an id wins, no id is the
// main layout), nested layout sets at any depth; anything else adds nothing.
// The defaults give nothing here, so only the sheet's own layouts count.
TEST_F(LayoutRequestTest, CollectsTheWindowsOfTheOutput) {
  WriteResource("default.xslt", Sheet("<nothing/>"));
  const std::string deep =
      "<xsl:call-template name='nest'><xsl:with-param name='n' select='1000'/>"
      "</xsl:call-template>";
  const std::string nest_template =
      "<xsl:template name='nest'><xsl:param name='n'/><vs:layoutSet><xsl:choose>"
      "<xsl:when test='$n = 0'>" +
      Window("deep", "bottom") +
      "</xsl:when><xsl:otherwise><xsl:call-template name='nest'>"
      "<xsl:with-param name='n' select='$n - 1'/></xsl:call-template></xsl:otherwise>"
      "</xsl:choose></vs:layoutSet></xsl:template>";
  struct Case {
    const char* name;
    std::string sheet;
    std::map<std::string, std::string> want;  // id to root id
  };
  const Case cases[] = {
      {"one window", Sheet(Window("", "main")), {{"", "main"}}},
      {"first of an id wins",
       Sheet(LayoutSet(Window("x", "first") + Window("x", "second") + Window("", "main"))),
       {{"x", "first"}, {"", "main"}}},
      {"nested sets in document order",
       Sheet(LayoutSet(Window("x", "outer") +
                       LayoutSet(LayoutSet(Window("x", "inner") + Window("y", "inner-y"))) +
                       Window("y", "late-y"))),
       {{"x", "outer"}, {"y", "inner-y"}}},
      {"sets nested a thousand deep", Sheet(deep, nest_template), {{"deep", "bottom"}}},
      {"a window that does not parse is skipped",
       Sheet(LayoutSet("<xul:window id='bad'><vs:videoPlaybackControl/></xul:window>" +
                       Window("ok", "fine"))),
       {{"ok", "fine"}}},
      {"windows outside the XUL namespace",
       Sheet(LayoutSet("<window id='a'><xul:box id='b'/></window>")),
       {}},
      {"another root", Sheet("<other>" + Window("", "main") + "</other>"), {}},
      {"a set outside the layout namespace",
       Sheet("<layoutSet>" + Window("", "main") + "</layoutSet>"),
       {}},
      {"text output",
       Sheet("<xsl:text>" + std::string("&lt;xul:window/&gt;") + "</xsl:text>",
             "<xsl:output method='text'/>"),
       {}},
      {"nothing", Sheet(""), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tesselo::XsltLoader::ForgetAllForTesting();
    ServeSheet("/out.xslt", c.sheet);
    RecordingListener listener;
    RunCreate(MakeItem(MakeFeed(), kItemXml, ServerUrl("/out.xslt")), 2, false, &listener);
    EXPECT_EQ(c.want, listener.RootIds());
  }
}

// Missing wanted layouts send the request to the remote default, then to the
// local one; what an earlier pass found stays.
TEST_F(LayoutRequestTest, MissingLayoutsFallBackToRemoteThenLocalDefault) {
  const std::string chrome_first =
      Window("background", "bg-first") + Window("foreground", "fg-first");
  struct Case {
    const char* name;
    bool chrome;         // a feed-level request for the feed's own item
    std::string item;    // the item's (or feed's) sheet
    std::string remote;  // empty: not found
    std::string local;
    std::map<std::string, std::string> want;
    int remoteHits;
  };
  const Case cases[] = {
      {"main from the local default; earlier layouts kept",
       false,
       Sheet(LayoutSet(Window("extra", "first"))),
       Sheet(LayoutSet(Window("extra", "remote-extra"))),
       Sheet(LayoutSet(Window("", "local-main") + Window("extra", "local-extra"))),
       {{"", "local-main"}, {"extra", "first"}},
       1},
      {"main from the remote default",
       false,
       Sheet(""),
       Sheet(Window("", "remote-main")),
       Sheet(Window("", "local-main")),
       {{"", "remote-main"}},
       1},
      {"remote default missing",
       false,
       Sheet(""),
       "",
       Sheet(Window("", "local-main")),
       {{"", "local-main"}},
       1},
      {"item sheet that does not compile",
       false,
       "<xsl:stylesheet/>",
       Sheet(Window("", "remote-main")),
       Sheet(Window("", "local-main")),
       {{"", "remote-main"}},
       1},
      {"nothing anywhere",
       false,
       Sheet(LayoutSet(Window("extra", "first"))),
       "",
       Sheet(""),
       {{"extra", "first"}},
       1},
      {"main found: no fallback",
       false,
       Sheet(Window("", "main")),
       Sheet(Window("", "remote")),
       Sheet(""),
       {{"", "main"}},
       0},
      {"feed request lacking nav-bar moves on",
       true,
       Sheet(LayoutSet(chrome_first)),
       Sheet(LayoutSet(Window("background", "bg-remote") + Window("nav-bar", "nav-remote") +
                       Window("foreground", "fg-remote"))),
       Sheet(""),
       {{"background", "bg-first"}, {"foreground", "fg-first"}, {"nav-bar", "nav-remote"}},
       1},
      {"feed request with all three",
       true,
       Sheet(LayoutSet(chrome_first + Window("nav-bar", "nav-first"))),
       Sheet(""),
       Sheet(""),
       {{"background", "bg-first"}, {"foreground", "fg-first"}, {"nav-bar", "nav-first"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tesselo::XsltLoader::ForgetAllForTesting();
    ServeSheet("/first.xslt", c.item);
    ServeSheet("/layout/default.xslt", c.remote.empty() ? "" : c.remote);
    WriteResource("default.xslt", c.local);
    const int hits_before = Hits("/layout/default.xslt");
    ContentFeedPtr feed = MakeFeed();
    ContentItemPtr item;
    if (c.chrome) {
      item = feed->feedItem();
      item->stylesheetUrl_ = U16(ServerUrl("/first.xslt"));
    } else {
      item = MakeItem(feed, kItemXml, ServerUrl("/first.xslt"));
    }
    RecordingListener listener;
    RunCreate(item, 0, c.chrome, &listener);
    EXPECT_EQ(c.want, listener.RootIds());
    EXPECT_EQ(c.remoteHits, Hits("/layout/default.xslt") - hits_before);
  }
}

// The defaults are worked out for each request: the local one is the file of
// the resource folder of the time, whatever folder an earlier request saw.
TEST_F(LayoutRequestTest, TheLocalDefaultFollowsTheResourceFolder) {
  tesselo::testing_support::ScopedTempDir other("other-resources");
  tesselo::testing_support::ScopedTempDir empty("empty-resources");
  ASSERT_TRUE(other.ok() && empty.ok());
  std::ofstream(other.File("default.xslt"), std::ios::binary) << Sheet(Window("", "local-b"));
  std::ofstream(empty.File("default.xslt"), std::ios::binary) << Sheet("");
  WriteResource("default.xslt", Sheet(Window("", "local-a")));
  ServeSheet("/first.xslt", Sheet(""));
  ServeSheet("/layout/default.xslt", "");
  const struct {
    const char* name;
    std::string folder;
    std::map<std::string, std::string> want;
  } cases[] = {
      {"the fixture's folder", resources_.path(), {{"", "local-a"}}},
      {"another folder", other.path(), {{"", "local-b"}}},
      {"no folder", "", {}},
      {"a folder whose default has no main layout", empty.path(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tesselo::SetResourceFolder(U16(c.folder));
    RecordingListener listener;
    RunCreate(MakeItem(MakeFeed(), kItemXml, ServerUrl("/first.xslt")), 0, false, &listener);
    EXPECT_EQ(c.want, listener.RootIds());
  }
}

// In the placeholder state an item that gives no main layout is followed by
// the empty item, which carries vs:state "placeholder"; other states are not.
TEST_F(LayoutRequestTest, PlaceholderStateRetriesWithTheEmptyItem) {
  ServeSheet("/shape.xslt", kShapeSheet);
  WriteResource("default.xslt", Sheet(""));
  struct Case {
    const char* name;
    std::string xml;
    int state;
    Strings want;
  };
  const Case cases[] = {
      {"text that is not XML", "<item><title>T</tit", 1, {"item|placeholder||0"}},
      {"text that gives no main layout", "<skip/>", 1, {"item|placeholder||0"}},
      {"not XML, another state", "<item><title>T</tit", 2, {"(none)"}},
      {"a main layout from the item", kItemXml, 1, {"item|placeholder|link|0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener listener;
    RunCreate(MakeItem(MakeFeed(), c.xml, ServerUrl("/shape.xslt")), c.state, false, &listener);
    EXPECT_EQ(c.want, listener.Ids());
  }
}

// Hostile or broken item text gives fewer layouts, never a crash.
TEST_F(LayoutRequestTest, BadItemTextGivesFewerLayouts) {
  std::string huge = "<item><title>big</title>";
  while (huge.size() < 2u * 1024 * 1024) huge += "<description>lots of text here</description>";
  huge += "</item>";
  struct Case {
    const char* name;
    std::string xml;
    Strings keys;
  };
  const Case cases[] = {
      {"not XML", "this is <not xml", {}},
      {"an entity bomb",
       "<!DOCTYPE item [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
       "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
       "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'><!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>"
       "<!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'>]><item><title>&g;&g;&g;&g;</title></item>",
       {}},
      {"an external entity",
       "<!DOCTYPE item [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><item>&x;</item>",
       {""}},
      {"huge", huge, {""}},
      {"empty: the feed data alone", "", {"background", "foreground", "nav-bar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener listener;
    RunCreate(MakeItem(MakeFeed(), c.xml, "resource:/default.xslt"), 2, false, &listener);
    EXPECT_EQ(c.keys, listener.Keys());
  }
}

// The text of a text tree: its texts in order.
void AppendText(const Node* node, std::string* out) {
  if (node->IsTextContainer()) {
    if (const std::string* text = static_cast<const TextContainerNode*>(node)->GetText())
      *out += *text;
  }
  for (const Node* child : node->children_) AppendText(child, out);
}

// A folder's file names are the titles of the engine's own layout exactly:
// character references, markup characters, quotes, control characters and
// other scripts as they stand in the name.
TEST_F(LayoutRequestTest, FileNamesAreTheTitlesOfTheirLayouts) {
  auto feed = std::make_shared<tesselo::LocalFileContentFeed>(u"file:///photos");
  feed->Initialize();
  feed->feedItem()->stylesheetUrl_ = u"resource:/default.xslt";
  const string16 names[] = {
      u"a&lt;b&gt;.jpg",
      u"x&#65;y.jpg",
      u"AT&amp;T & co.jpg",
      u"a<b>.jpg",
      u"say \"hi\" it's.jpg",
      string16(u"ctl\x01\x1f tab\there.jpg"),
      u"\u5199\u771F_\u30C6\u30B9\u30C8\U0001F600.jpg",
      u"\u00DCn\u00EFc\u00F6d\u00E9.jpg",
  };
  for (const string16& name : names) {
    SCOPED_TRACE(testing::PrintToString(U8(name)));
    std::vector<tesselo::ContentItemPtr> items;
    tesselo::MakeLocalFileItem(feed, u"/photos/" + name, &items, string16());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->title_, name);
    RecordingListener listener;
    RunCreate(items[0], 2, false, &listener);
    ASSERT_EQ(listener.layouts_.count(string16()), 1u);
    const auto* title =
        dynamic_cast<const Description*>(FindNode(listener.layouts_[string16()]->root, "title"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->flow_, nullptr);
    std::string text;
    AppendText(title->flow_, &text);
    EXPECT_EQ(text, U8(name));
  }
}

// The engine's own sheet: for an item on the wall a cell with its picture and
// its title over it on a band (and the link while hovered), full screen the
// picture, title and description; for feed data the three chrome layouts.
TEST_F(LayoutRequestTest, DefaultSheetGivesItemAndChromeLayouts) {
  ContentFeedPtr feed = MakeFeed();
  auto item = std::make_shared<ContentItem>(feed);
  item->title_ = u"A title";
  item->description_ = u"What the picture shows";
  item->link_ = u"http://photos.example.test/1";
  item->thumbnails_.push_back({u"http://photos.example.test/1.jpg", u"", u"", 160, 120});
  item->mediaRssXml_ = item->ToMediaRss(u"", u"");
  item->stylesheetUrl_ = u"resource:/default.xslt";
  struct Case {
    int state;
    Strings ids;
  };
  const Case cases[] = {
      {0, {"cell", "thumbnail", "band", "caption-band", "title"}},
      {1, {"cell", "thumbnail", "band", "caption-band", "title"}},
      {2, {"cell", "thumbnail", "band", "caption-band", "title"}},
      {3, {"cell", "thumbnail", "band", "caption-band", "title", "caption"}},
      {4, {"cell", "thumbnail", "band", "caption-band", "title"}},
      {6, {"detail", "picture", "title", "caption"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    RecordingListener listener;
    RunCreate(item, c.state, false, &listener);
    EXPECT_EQ(c.ids, listener.Ids());
    EXPECT_EQ(Strings{""}, listener.Keys());
    Strings used;
    for (const string16& name : listener.usedParameters_) used.push_back(U8(name));
    EXPECT_EQ((Strings{"com.vistrama.favorite", "sys.max-thumb-pixel-width",
                       "sys.max-thumb-pixel-height"}),
              used);
  }

  feed->SetFeedData(FeedData("<title>Feed</title>"));
  feed->feedItem()->stylesheetUrl_ = u"resource:/default.xslt";
  RecordingListener listener;
  RunCreate(feed->feedItem(), 0, true, &listener);
  EXPECT_EQ((Strings{"background", "foreground", "nav-bar"}), listener.Keys());
  EXPECT_EQ((Strings{"bar", "feed-title"}), IdsOf(listener.layouts_[u"nav-bar"]));
}

// Which picture the engine's sheet shows, from an item as the feed parser
// leaves it (contents grouped best first, enclosures where they were): on
// the wall the thumbnail, else the first picture among the contents, else an
// image enclosure; full screen the first picture among the contents, else an
// enclosure, else the thumbnail. A video content comes first full screen,
// with the picture to fall back on.
TEST_F(LayoutRequestTest, DefaultSheetPicksTheItemsPicture) {
  const std::string media = "xmlns:media='http://search.yahoo.com/mrss/'";
  const std::string thumb = "<media:thumbnail url='http://p.test/t.jpg' width='160' height='120'/>";
  const std::string group =
      "<media:group><media:content url='http://p.test/best.jpg' type='image/jpeg' width='1280'"
      " height='800'/><media:content url='http://p.test/other.jpg' width='640' height='480'/>"
      "</media:group>";
  const std::string single = "<media:content url='http://p.test/one.jpg' type='image/jpeg'/>";
  const std::string enclosure = "<enclosure url='http://p.test/e.jpg' type='image/jpeg'/>";
  const std::string video =
      "<media:group><media:content url='http://p.test/v.mp4' type='video/mp4' width='640'"
      " height='360'/><media:content url='http://p.test/still.jpg' type='image/jpeg'/>"
      "</media:group>";
  struct Case {
    const char* name;
    std::string inner;
    Strings cell;    // the sources of the cell's picture
    Strings detail;  // and of the full-screen one
  };
  const Case cases[] = {
      {"ThumbnailAndContents", thumb + group, {"http://p.test/t.jpg"}, {"http://p.test/best.jpg"}},
      {"ContentsOnly", group, {"http://p.test/best.jpg"}, {"http://p.test/best.jpg"}},
      {"OneContent", single, {"http://p.test/one.jpg"}, {"http://p.test/one.jpg"}},
      {"EnclosureOnly", enclosure, {"http://p.test/e.jpg"}, {"http://p.test/e.jpg"}},
      {"ThumbnailOnly", thumb, {"http://p.test/t.jpg"}, {"http://p.test/t.jpg"}},
      {"ThumbnailAndEnclosure",
       thumb + enclosure,
       {"http://p.test/t.jpg"},
       {"http://p.test/e.jpg"}},
      {"VideoAndStill",
       thumb + video,
       {"http://p.test/t.jpg"},
       {"http://p.test/v.mp4", "http://p.test/still.jpg"}},
      {"NoPicture", "<link>http://p.test/page</link>", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml =
        "<item " + media + "><title>T</title><description>D</description>" + c.inner + "</item>";
    for (const int state : {2, 6}) {
      SCOPED_TRACE(state);
      RecordingListener listener;
      const std::shared_ptr<VsLayout> layout = DefaultSheetLayout(xml, state, &listener);
      ASSERT_NE(layout, nullptr);
      const Node* node = FindNode(layout->root, state == 6 ? "picture" : "thumbnail");
      Strings urls;
      std::vector<MediaSource> sources;
      if (node) node->GetMediaSources(&sources);
      for (const MediaSource& source : sources) urls.push_back(source.url);
      EXPECT_EQ(urls, state == 6 ? c.detail : c.cell);
    }
  }
}

// A Flash movie among an item's contents plays full screen, wherever it
// stands among them and however its type is spelled, at the size the feed
// gives (each side only when given), with the picture to fall back on; on
// the wall the cell keeps its picture.
TEST_F(LayoutRequestTest, DefaultSheetPlaysTheFlashMovieFullScreen) {
  const std::string media = "xmlns:media='http://search.yahoo.com/mrss/'";
  const std::string thumb = "<media:thumbnail url='http://p.test/t.jpg' width='160' height='120'/>";
  const std::string still = "<media:content url='http://p.test/still.jpg' type='image/jpeg'/>";
  struct Source {
    int kind;
    std::string url;
    int width;
    int height;
    bool operator==(const Source&) const = default;
  };
  struct Case {
    const char* name;
    std::string inner;
    std::vector<Source> detail;
  };
  const Case cases[] = {
      {"SizedMovieFirst",
       "<media:content url='http://p.test/m.swf' type='application/x-shockwave-flash'"
       " width='550' height='400'/>" +
           still,
       {{MediaSource::kKindFlash, "http://p.test/m.swf", 550, 400},
        {MediaSource::kKindImage, "http://p.test/still.jpg", -1, -1}}},
      {"MovieAfterThePicture",
       still + "<media:content url=' http://p.test/m.swf ' type='Application/X-Shockwave-Flash'"
               " width='320' height='240'/>",
       {{MediaSource::kKindFlash, "http://p.test/m.swf", 320, 240},
        {MediaSource::kKindImage, "http://p.test/still.jpg", -1, -1}}},
      {"NoSize",
       "<media:content url='http://p.test/m.swf' type='application/x-shockwave-flash'/>",
       {{MediaSource::kKindFlash, "http://p.test/m.swf", -1, -1},
        {MediaSource::kKindImage, "http://p.test/t.jpg", -1, -1}}},
      {"WidthOnly",
       "<media:content url='http://p.test/m.swf' type='application/x-shockwave-flash'"
       " width='300'/>",
       {{MediaSource::kKindFlash, "http://p.test/m.swf", 300, -1},
        {MediaSource::kKindImage, "http://p.test/t.jpg", -1, -1}}},
      {"MovieWithoutUrl",
       "<media:content url=' ' type='application/x-shockwave-flash'/>" + still,
       {{MediaSource::kKindImage, "http://p.test/still.jpg", -1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = "<item " + media + "><title>T</title><description>D</description>" +
                            thumb + c.inner + "</item>";
    for (const int state : {2, 6}) {
      SCOPED_TRACE(state);
      RecordingListener listener;
      const std::shared_ptr<VsLayout> layout = DefaultSheetLayout(xml, state, &listener);
      ASSERT_NE(layout, nullptr);
      const Node* node = FindNode(layout->root, state == 6 ? "picture" : "thumbnail");
      ASSERT_NE(node, nullptr);
      std::vector<MediaSource> sources;
      node->GetMediaSources(&sources);
      std::vector<Source> seen;
      for (const MediaSource& source : sources)
        seen.push_back({source.kind, source.url, source.width, source.height});
      if (state == 6) {
        EXPECT_EQ(seen, c.detail);
        EXPECT_EQ(IdsOf(layout), (Strings{"detail", "picture", "title", "caption"}));
      } else {
        EXPECT_EQ(seen,
                  (std::vector<Source>{{MediaSource::kKindImage, "http://p.test/t.jpg", -1, -1}}));
      }
    }
  }
}

// The rectangle of the first recorded call `op` whose "id" is `id`; false
// when there is none.
bool RecordedRect(const RecordingRenderContext& recorder, const std::string& op,
                  const std::string& id, tesselo::TSRect* rect) {
  for (const RecordedCall& call : recorder.calls_) {
    if (call.op != op) continue;
    std::string call_id;
    std::string text;
    for (const auto& [name, value] : call.args) {
      if (name == "id") call_id = value;
      if (name == "rect") text = value;
    }
    if (call_id != id) continue;
    return std::sscanf(text.c_str(), "%f %f %f %f", &rect->origin.x, &rect->origin.y, &rect->size.w,
                       &rect->size.h) == 4;
  }
  return false;
}

// Full screen the picture is fitted in the window with its shape kept and
// enlarged at most twice, the title and description below it; a picture that
// did not load keeps a box for the not-found mark.
TEST_F(LayoutRequestTest, DefaultSheetFitsTheFullScreenPicture) {
  const std::string xml =
      "<item xmlns:media='http://search.yahoo.com/mrss/'><title>A picture</title>"
      "<description>Hills under an evening sky.</description>"
      "<media:content url='http://p.test/big.jpg' type='image/jpeg'/></item>";
  RecordingListener created;
  RunCreate(MakeItem(MakeFeed(), xml, "resource:/default.xslt"), 6, false, &created);
  const std::shared_ptr<VsLayout> layout = created.layouts_[string16()];
  ASSERT_TRUE(layout);
  const struct {
    const char* name;
    tesselo::TSSize image;  // as decoded; none when it failed
    float least_height;
    tesselo::TSSize exact;  // 0 x 0: fitted to the window
  } cases[] = {
      // 2000 x 1500 decoded for a 1280 x 800 screen.
      {"Large", {1066, 800}, 640, {}},
      {"Wide", {1280, 533}, 480, {}},
      {"Small", {200, 150}, 0, {400, 300}},
      {"Failed", {}, 0, {160, 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, tesselo::TSSize> images;
    if (c.image.w > 0) images["picture"] = c.image;
    RecordingListener measured;
    RunRender(layout, {1280, 800}, images, &measured);
    ASSERT_TRUE(measured.context_);
    RecordingRenderContext recorder;
    measured.context_->set_render_context(&recorder);
    measured.context_->Render({{0, 0}, {1280, 800}});
    tesselo::TSRect rect;
    ASSERT_TRUE(RecordedRect(recorder, "RenderMedia", "picture", &rect));
    tesselo::TSRect title_rect;
    ASSERT_TRUE(RecordedRect(recorder, "BeginText", "title", &title_rect));
    EXPECT_GE(title_rect.origin.y, rect.origin.y + rect.size.h - 0.5f) << "title under it";
    EXPECT_LE(title_rect.origin.y + title_rect.size.h, 800.0f);
    EXPECT_NEAR(rect.origin.x + rect.size.w / 2, 640.0f, 1.0f) << "centred";
    if (c.exact.w > 0) {
      EXPECT_NEAR(rect.size.w, c.exact.w, 0.5f);
      EXPECT_NEAR(rect.size.h, c.exact.h, 0.5f);
      continue;
    }
    EXPECT_NEAR(rect.size.w / rect.size.h, c.image.w / c.image.h, 0.01f) << "shape kept";
    EXPECT_LE(rect.size.w, 1280.0f);
    EXPECT_GE(rect.size.h, c.least_height);
  }
}

// The local photos' own sheet, as shipped, on a photo's item text with the
// file facts its feed writes (a rating, the EXIF container, the date).
TEST_F(LayoutRequestTest, ThePhotographySheetShowsThumbnailCaptionAndDate) {
  WriteResource("photography.xslt",
                ReadWholeFile(VISTRAMA_SOURCE_RESOURCE_DIR "/photography.xslt"));
  const ContentFeedPtr feed = MakeFeed(tesselo::kContentSourceLocalFolder);
  auto photo = std::make_shared<ContentItem>(feed);
  photo->title_ = u"IMG_0001.JPG";
  photo->link_ = u"file:///photos/IMG_0001.JPG";
  photo->thumbnails_.push_back({u"thumbnail:file:///photos/IMG_0001.JPG", u"", u"", -1, -1});
  photo->contents_.push_back({u"file:///photos/IMG_0001.JPG", u"", u"", -1, -1});
  const std::string text = U8(photo->ToMediaRss(
      u"xmlns:exif=\"http://schemas.google.com/photos/exif/2007\" "
      u"xmlns:gphoto=\"http://schemas.google.com/photos/2007\"",
      u"<filename>/photos/IMG_0001.JPG</filename><file-size>12 KB</file-size>"
      u"<gd:rating max=\"5\" min=\"1\" value=\"4\"/><gphoto:width>40</gphoto:width>"
      u"<exif:tags><exif:iso>100</exif:iso></exif:tags>"
      u"<creation-date>Jul 14  6:30pm</creation-date>"));
  const struct {
    int state;
    std::vector<std::string> ids;
  } cases[] = {
      {2, {"cell", "thumbnail", "band", "caption-band", "title"}},
      {6, {"detail", "picture", "caption", "creation-date"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    RecordingListener listener;
    RunCreate(MakeItem(feed, text, "resource:/photography.xslt"), c.state, false, &listener);
    EXPECT_EQ(listener.Ids(), c.ids);
  }
}

}  // namespace
}  // namespace vistrama_layout
