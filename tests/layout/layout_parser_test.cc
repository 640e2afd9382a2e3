/*
 * Feeds small layout documents to the layout parser and checks the node tree, flags, actions or
 * error text that come out. Markup is wrapped into a window by WindowXml, turned into a DOM by
 * ParseXmlText and handed to a fresh LayoutParser; Parsed then carries document, layout and error
 * back to the assertions. Before a test body runs, the test class installs the text renderer,
 * resource folder, break locator and a font source with one family, since expected URLs and font
 * names depend on them. Very deep nesting and unpaired surrogates go in through the DOM directly,
 * because the XML reader refuses them.
 */
#include "core/layout/layout_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/text_break_locator.h"
#include "core/foundation/utf.h"
#include "core/foundation/xsl_transform.h"
#include "core/layout/box_nodes.h"
#include "core/layout/control_nodes.h"
#include "core/layout/description.h"
#include "core/layout/style_values.h"
#include "core/layout/text_nodes.h"
#include "core/render/font_files.h"
#include "core/render/glyph_font.h"
#include "platform/linux/text_break_locator_icu.h"

namespace vistrama_layout {
namespace {

using tesselo::DomDocument;
using tesselo::DomDocumentPtr;
using tesselo::DomNodePtr;
using tesselo::string16;

// UTF-8 forms of the parser's UTF-16 namespace constants. They go into both the markup and the
// expected error texts, so a changed constant changes both sides together.
const std::string kXul = tesselo::Utf16ToUtf8(kXulNamespaceUri);
const std::string kXhtml = tesselo::Utf16ToUtf8(kXhtmlNamespaceUri);
const std::string kVs = tesselo::Utf16ToUtf8(tesselo::kLayoutNamespaceUri);

// Knows one family, "Parser Test Sans" (a DejaVu face); every other family
// has no file, unlike fontconfig, which substitutes.
class OneFamilyFontFiles : public tesselo::FontFiles {
 public:
  // Names the one family that has a file, so the default can be opened too.
  std::string GetDefaultFontName() override { return "Parser Test Sans"; }
  void GetFallbackFontNames(std::vector<std::string>*) override {}
  // The family must match exactly, case included. For another family both outputs stay as the
  // caller passed them; there is no return value to tell a miss.
  void GetFontFilePath(const tesselo::FontSpec& spec, std::string* path,
                       std::vector<uint8_t>*) override {
    if (spec.family == "Parser Test Sans")
      *path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  }
  string16 GetSystemFontFile(int) override { return string16(); }
};

// A window declaring the three namespaces (prefixes xul, h, vs) around body.
std::string WindowXml(const std::string& body, const std::string& window_attributes = "") {
  // Both arguments are inserted verbatim, without escaping, so a caller writes entities such as
  // &amp; itself. Attribute values in the cases use single quotes, which keeps the C++ strings
  // free of escapes.
  return "<xul:window xmlns:xul='" + kXul + "' xmlns:h='" + kXhtml + "' xmlns:vs='" + kVs + "' " +
         window_attributes + ">" + body + "</xul:window>";
}

// The outcome of one parse. Once a DOM exists, exactly one of layout and error is set; if the XML
// itself is malformed, document and layout are null and error is empty.
struct Parsed {
  DomDocumentPtr document;  // kept: nodes are compared by identity
  std::shared_ptr<VsLayout> layout;
  std::string error;
};

// Takes a whole document, so a case can also supply a root that is not a window. Malformed XML
// records a test failure and returns early; ASSERT cannot be used here because the function
// returns a value.
Parsed ParseXmlText(const std::string& xml) {
  Parsed parsed;
  parsed.document = DomDocument::ParseXml(xml, u"http://base.test/dir/page.xml", 0);
  EXPECT_TRUE(parsed.document) << xml;
  if (!parsed.document) return parsed;
  LayoutParser parser(u"http://base.test/dir/page.xml", u"file:///resources/");
  parsed.layout = parser.ParseDocument(parsed.document->GetDocumentElement());
  parsed.error = parser.error_for_testing();
  // One outcome: a layout without error, or null with one.
  EXPECT_EQ(parsed.layout == nullptr, !parsed.error.empty()) << parsed.error;
  return parsed;
}

// Shorthand for cases that need just the window's content: the first element of body that is not a
// text flow becomes the layout's root.
Parsed Parse(const std::string& body, const std::string& window_attributes = "") {
  return ParseXmlText(WindowXml(body, window_attributes));
}

// Shared set-up for the parser tests. The members are built anew for each test, and each installer
// is declared after the object it points to, so it is destroyed first and never refers to a dead
// object.
class LayoutParserTest : public ::testing::Test {
 protected:
  // The engine's start-up does both before any layout is parsed.
  void SetUp() override {
    // Runs before each test, so one process may call it many times.
    tesselo::InitTextRenderer();
    tesselo::SetResourceFolder(u"/opt/res");
  }
  // The resource folder is global state; clearing it keeps it from reaching tests that run later
  // in the same process.
  void TearDown() override { tesselo::SetResourceFolder(u""); }

  // Text in descriptions is split with this locator, so it has to be in place before a parse that
  // meets text.
  tesselo::TextBreakLocatorIcu icu_;
  tesselo::TextBreakLocator::ScopedInstall breaks_{&icu_};
  // With this installed, font-family lists resolve the same way whatever fonts the machine has,
  // apart from the one file it names.
  OneFamilyFontFiles fonts_;
  tesselo::FontFiles::ScopedInstall fontFiles_{&fonts_};
};

// Each row breaks one rule, and the parser must give up with exactly that rule's message. Messages
// name an element as namespace#local-name, for example the XUL namespace followed by #hbox, while
// a comment node appears as #comment.
TEST_F(LayoutParserTest, EachRuleBrokenGivesItsError) {
  const struct Case {
    const char* name;
    std::string xml;  // a whole document
    // Compared in full, so the line feed that ends the continuation control message counts.
    std::string error;
  } cases[] = {
      {"root not a window", "<xul:hbox xmlns:xul='" + kXul + "' flex='+1'/>",
       "Root element is not xul:window (" + kXul + "#hbox)"},
      {"only text flows", WindowXml("<vs:textFlow/><vs:textFlow/>"),
       "Layout root element not found as a child of xul:window"},
      {"duplicate id", WindowXml("<xul:hbox><xul:vbox id='a'/><h:p id='a'/></xul:hbox>"),
       "Element (" + kXhtml + "#p) has duplicate @id=a"},
      {"bad flex", WindowXml("<xul:hbox flex='+1'/>"),
       "Node (" + kXul + "#hbox) has invalid @flex (+1)"},
      {"video playback control", WindowXml("<xul:vbox><vs:videoPlaybackControl/></xul:vbox>"),
       "videoPlaybackControl no longer supported (" + kVs + "#videoPlaybackControl)"},
      {"unexpected element", WindowXml("<xul:vbox><h:div/></xul:vbox>"),
       "Encountered unexpected layout node (" + kXhtml + "#div)"},
      // An action element first among the window's children is the root.
      {"action as root", WindowXml("<vs:set-property name='x'/><xul:box/>"),
       "Encountered unexpected layout node (" + kVs + "#set-property)"},
      {"unknown XHTML in text", WindowXml("<xul:description>a <h:div/></xul:description>"),
       "Text node has unknown type (" + kXhtml + "#div)"},
      {"empty continuation control",
       WindowXml("<xul:description>a<vs:continuation-control/></xul:description>"),
       "Invalid continuation control.\n"},
      {"failing continuation control",
       WindowXml("<xul:description>a<vs:continuation-control><h:div/></vs:continuation-control>"
                 "</xul:description>"),
       "Invalid continuation control.\n"},
      {"placeholder without idref",
       WindowXml("<xul:description id='d'/><vs:textFlow>x<xul:description/></vs:textFlow>"),
       "xul:description in vs:textFlow does not specify @idref"},
      {"placeholder naming no description",
       WindowXml("<xul:vbox id='v'/><vs:textFlow><xul:description idref='v'/></vs:textFlow>"),
       "xul:description in vs:textFlow references unknown @id: v"},
      {"unresolved truncation link",
       WindowXml("<xul:vbox><xul:box style='-vs-show-if-description-truncated-idref:nope'/>"
                 "</xul:vbox>"),
       "Unresolved -vs-show-if-description-truncated-idref"},
      {"call-method argument without value",
       WindowXml("<vs:button><vs:call-method name='m'><vs:argument value='1'/><vs:argument/>"
                 "</vs:call-method></vs:button>"),
       "vs:argument does not specify @value"},
      {"unknown window frame style", WindowXml("<xul:box style='-vs-window-frame-style:fancy'/>"),
       "Unrecognized -vs-window-frame-style: fancy"},
      {"description in two flows",
       WindowXml(
           "<xul:vbox><xul:description id='a'/><xul:description id='b'/></xul:vbox>"
           "<vs:textFlow><xul:description idref='a'/><xul:description idref='b'/></vs:textFlow>"
           "<vs:textFlow><xul:description idref='b'/></vs:textFlow>"),
       "xul:description in vs:textFlow names a description already in a flow: b"},
      {"description twice in one flow",
       WindowXml(
           "<xul:description id='a'/>"
           "<vs:textFlow><xul:description idref='a'/><xul:description idref='a'/></vs:textFlow>"),
       "xul:description in vs:textFlow names a description already in a flow: a"},
      {"comment in a description", WindowXml("<xul:description>a<!-- c --></xul:description>"),
       "Encountered unexpected layout node (#comment)"},
  };
  // The checks are EXPECTs, so one wrong row does not hide the rows after it; the trace names the
  // row that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = ParseXmlText(c.xml);
    EXPECT_EQ(parsed.layout, nullptr);
    EXPECT_EQ(parsed.error, c.error);
  }
  // A null root cannot come out of ParseXmlText, so the parser is called directly. The free
  // function ParseLayout gives null for it as well, but returns no error text.
  LayoutParser parser(u"", u"");
  EXPECT_EQ(parser.ParseDocument(nullptr), nullptr);
  EXPECT_EQ(parser.error_for_testing(), "Root element is NULL");
  EXPECT_EQ(ParseLayout(nullptr, u"", u""), nullptr);
}

// The layout's flags come from the root element's style, with the window's style as the fallback.
// With true on the window and false on the root, interactive is false; with nothing on the root,
// the window's true is used. Unset, interactive is false while openFlashLinksInNewTab is true.
TEST_F(LayoutParserTest, RootFlags) {
  const struct Case {
    const char* name;
    std::string body;
    std::string window_attributes;
    bool interactive;
    bool openFlashLinksInNewTab;
    std::string logId;
    // One of the kWindowFrame constants. The style value is trimmed before it is matched, so '
    // shadow ' still gives kWindowFrameShadow.
    int frame;
  } cases[] = {
      {"defaults", "<xul:box/>", "", false, true, "", kWindowFrameAuto},
      {"window style reaches a plain box", "<xul:box/>", "style='-vs-enable-interactive-mode:true'",
       true, true, "", kWindowFrameAuto},
      {"the root's own value wins", "<xul:box style='-vs-enable-interactive-mode:false'/>",
       "style='-vs-enable-interactive-mode:true'", false, true, "", kWindowFrameAuto},
      {"all set",
       "<xul:vbox style='-vs-open-flash-links-in-new-tab:false;-vs-log-id:cap;"
       "-vs-window-frame-style:glow'/>",
       "", false, false, "cap", kWindowFrameGlow},
      {"none", "<xul:box style='-vs-window-frame-style:none'/>", "", false, true, "",
       kWindowFrameNone},
      {"shadow from the window", "<xul:box/>", "style='-vs-window-frame-style: shadow '", false,
       true, "", kWindowFrameShadow},
      // A second element other than a text flow is ignored.
      {"second child ignored", "<xul:box/><h:div/>", "", false, true, "", kWindowFrameAuto},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(c.body, c.window_attributes);
    // An ASSERT ends the whole test, later rows included, because the lines below dereference the
    // layout.
    ASSERT_NE(parsed.layout, nullptr) << parsed.error;
    EXPECT_EQ(parsed.layout->interactive, c.interactive);
    EXPECT_EQ(parsed.layout->openFlashLinksInNewTab, c.openFlashLinksInNewTab);
    EXPECT_EQ(parsed.layout->logId, c.logId);
    EXPECT_EQ(parsed.layout->windowFrameStyle, c.frame);
  }
}

// One child per element kind, checked by position, so adding an element to the markup means moving
// the indexes after it.
TEST_F(LayoutParserTest, ElementsBecomeTheirNodes) {
  const Parsed parsed = Parse(
      "<xul:hbox><xul:vbox/><xul:stack/><h:box/><xul:image/><vs:embed src='m.mp4' "
      "type='video/mp4'/><vs:filterMenu/><vs:textField> query\n</vs:textField>"
      "<h:b>plain</h:b></xul:hbox>");
  ASSERT_NE(parsed.layout, nullptr) << parsed.error;
  const Node* root = parsed.layout->root;
  ASSERT_NE(dynamic_cast<const HBox*>(root), nullptr);
  // Has to hold before the children are indexed; a missing node would otherwise lead to a read
  // past the end.
  ASSERT_EQ(root->children_.size(), 8u);
  EXPECT_NE(dynamic_cast<const VBox*>(root->children_[0]), nullptr);
  EXPECT_NE(dynamic_cast<const Stack*>(root->children_[1]), nullptr);
  EXPECT_NE(dynamic_cast<const HBox*>(root->children_[2]), nullptr);  // box, any namespace
  // An image without src has no source.
  auto* image = dynamic_cast<const Content*>(root->children_[3]);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->sources_.empty());
  auto* embed = dynamic_cast<const Content*>(root->children_[4]);
  ASSERT_NE(embed, nullptr);
  ASSERT_EQ(embed->sources_.size(), 1u);
  EXPECT_EQ(embed->sources_[0].kind, MediaSource::kKindVideo);
  EXPECT_EQ(embed->sources_[0].url, "http://base.test/dir/m.mp4");
  EXPECT_NE(dynamic_cast<const FilterMenu*>(root->children_[5]), nullptr);
  auto* field = dynamic_cast<const TextField*>(root->children_[6]);
  ASSERT_NE(field, nullptr);
  // The markup holds " query" and a line feed; the field's text is trimmed at both ends.
  EXPECT_EQ(field->text_, "query");
  // XHTML b where a layout element is expected: a description, not bold.
  auto* description = dynamic_cast<const Description*>(root->children_[7]);
  ASSERT_NE(description, nullptr);
  ASSERT_NE(description->flow_, nullptr);
  // Plain text without inner elements makes a single run, which is why the run can be read at
  // index 0 below.
  ASSERT_EQ(description->flow_->runs_->size(), 1u);
  EXPECT_FALSE((*description->flow_->runs_)[0]->fontSpec_->bold);
  EXPECT_EQ(description->flow_->flowText_, "plain");
  // Text written inside a description belongs to that description, unlike a vs:textFlow, whose
  // owner_ is null.
  EXPECT_EQ(description->flow_->owner_, description);
  // The b element is the one text root here: the text field keeps its text itself and adds none.
  EXPECT_EQ(parsed.layout->textRoots.size(), 1u);
}

// The value must consist of digits alone: signs, a decimal point and even a trailing space fail
// the parse. An empty value counts as 0, and 99999999999, which is above 2147483647, is held at
// INT32_MAX instead of wrapping.
TEST_F(LayoutParserTest, Flex) {
  const struct Case {
    const char* flex;
    bool ok;
    int value;
  } cases[] = {
      {"12", true, 12},
      {"", true, 0},
      {"+1", false, 0},
      {"-1", false, 0},
      {"1 ", false, 0},
      {"1.5", false, 0},
      {"99999999999", true, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flex);
    const Parsed parsed = Parse(std::string("<xul:box flex='") + c.flex + "'/>");
    ASSERT_EQ(parsed.layout != nullptr, c.ok) << parsed.error;
    // A refused value leaves no layout, so there is no root to read.
    if (c.ok) {
      EXPECT_EQ(parsed.layout->root->flex_, c.value);
    }
  }
}

// Attributes and style declarations land in one property map. The style is split at semicolons,
// then each piece at its first colon: 'width:10;;nocolon;:x;y:' gives five pieces, of which just
// width:10 has both a name and a value. So 'a : b:c' yields a with the value b:c. The alt
// attribute is stored as alt-text.
TEST_F(LayoutParserTest, CommonAttributesAndStyle) {
  const struct Case {
    const char* name;
    std::string attributes;
    // The font-family rows show that the list is reduced to one name during parsing. If no family
    // opens, the property stays with an empty value instead of being absent.
    StyleProperties properties;
  } cases[] = {
      {"only width of odd pieces", "style='width:10;;nocolon;:x;y:'", {{"width", "10"}}},
      {"value keeps later colons", "style=' a : b:c '", {{"a", "b:c"}}},
      {"declaration beats attribute", "width='5' style='width:7'", {{"width", "7"}}},
      {"attributes",
       "width='1' height='2' align='end' pack='center' alt='A' id=''",
       {{"width", "1"}, {"height", "2"}, {"align", "end"}, {"pack", "center"}, {"alt-text", "A"}}},
      {"empty attributes are absent", "width='' alt=''", {}},
      {"text beyond ASCII kept; tabs, line ends and spaces trimmed",
       "alt='caf\xC3\xA9' style='&#9;&#10;content :&#13;\xE6\x97\xA5 \xC3\xA9&#10; ;"
       "\xC3\xA9:x'",
       {{"alt-text", "caf\xC3\xA9"}, {"content", "\xE6\x97\xA5 \xC3\xA9"}, {"\xC3\xA9", "x"}}},
      {"font family: the first that opens",
       "style='font-family: Nowhere Sans , Parser Test Sans, Serif'",
       {{"font-family", "Parser Test Sans"}}},
      {"font family: none opens",
       "style='font-family:Nowhere Sans, Nowhere Serif'",
       {{"font-family", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse("<xul:box " + c.attributes + "/>");
    ASSERT_NE(parsed.layout, nullptr) << parsed.error;
    // The maps are compared whole, so an unexpected extra property fails the row too.
    EXPECT_EQ(parsed.layout->root->properties_, c.properties);
  }
  // The id is kept in its own field and not among the properties. It is stored as UTF-8, so an id
  // beyond ASCII keeps its bytes.
  const Parsed with_id = Parse("<xul:box id='main'/>");
  EXPECT_EQ(with_id.layout->root->id_, "main");
  const Parsed with_wide_id = Parse("<xul:box id='\xE6\x97\xA5'/>");
  EXPECT_EQ(with_wide_id.layout->root->id_, "\xE6\x97\xA5");
}

// Four children give three sources in document order. The h:x element has no src and adds none,
// and the text/plain source is kept as an image, the kind used for unknown types.
TEST_F(LayoutParserTest, EmbedGroupSources) {
  const Parsed parsed = Parse(
      "<vs:embedGroup id='g'>"
      "<vs:source src=' clip.mp4 ' type='video/mp4' vs:referer='/from' "
      "style='-vs-image-width:320;-vs-image-height:12pt;color:#fff'/>"
      "<h:x type='image/png'/>"
      "<vs:source src='resource:/player.swf' type='application/x-shockwave-flash'/>"
      "<vs:source src='other' type='text/plain'/>"
      "</vs:embedGroup>");
  ASSERT_NE(parsed.layout, nullptr) << parsed.error;
  auto* group = dynamic_cast<const Content*>(parsed.layout->root);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->id_, "g");
  // Source elements are data of the group and do not become child nodes.
  EXPECT_TRUE(group->children_.empty());
  ASSERT_EQ(group->sources_.size(), 3u);
  EXPECT_EQ(group->sources_[0].kind, MediaSource::kKindVideo);
  EXPECT_EQ(group->sources_[0].url, "http://base.test/dir/clip.mp4");
  // A path with a leading slash resolves against the host, so the dir part of the base is dropped.
  EXPECT_EQ(group->sources_[0].referer, "http://base.test/from");
  EXPECT_EQ(group->sources_[0].width, 320);
  // A point is 1/72 inch and a pixel 1/96 inch, so 12 * 96 / 72 = 16.
  EXPECT_EQ(group->sources_[0].height, 16);  // 12pt
  EXPECT_EQ(group->sources_[1].kind, MediaSource::kKindFlash);
  // With a slash after resource: the folder set in SetUp applies, not the parser's second
  // argument.
  EXPECT_EQ(group->sources_[1].url, "file:///opt/res/player.swf");
  // A size the style does not give is -1, which keeps it distinct from a real 0.
  EXPECT_EQ(group->sources_[1].width, -1);
  EXPECT_EQ(group->sources_[2].kind, MediaSource::kKindImage);
}

// The older build's switch decides whether a page is a media kind of its
// own; off, such a type is an unknown one, shown as an image.
TEST_F(LayoutParserTest, MediaKindsOfTypesWithTheHtmlSwitchOnAndOff) {
  // A row holds the kind expected for the type with the switch on and with it off.
  struct Case {
    const char* type;
    int on;
    int off;
  };
  // The page type is matched as a case-sensitive prefix: a trailing x or "; charset=utf-8" still
  // matches, while the shorter "htm" and the capitalised spelling do not. Rows for video, flash
  // and png expect the same kind in both states.
  const Case cases[] = {
      {"application/x-vistrama-html", MediaSource::kKindHtml, MediaSource::kKindImage},
      {"application/x-vistrama-htmlx", MediaSource::kKindHtml, MediaSource::kKindImage},
      {"application/x-vistrama-html; charset=utf-8", MediaSource::kKindHtml,
       MediaSource::kKindImage},
      {"application/x-vistrama-htm", MediaSource::kKindImage, MediaSource::kKindImage},
      {"Application/X-Vistrama-Html", MediaSource::kKindImage, MediaSource::kKindImage},
      {"image/png", MediaSource::kKindImage, MediaSource::kKindImage},
      {"video/mp4", MediaSource::kKindVideo, MediaSource::kKindVideo},
      {"application/x-shockwave-flash", MediaSource::kKindFlash, MediaSource::kKindFlash},
      {"text/html", MediaSource::kKindImage, MediaSource::kKindImage},
      {"", MediaSource::kKindImage, MediaSource::kKindImage},
  };
  // The switch is global, so this checks the default and also that no earlier test left it on.
  ASSERT_FALSE(IsHtmlMediaEnabled());
  // On comes first, so a full run of the loop ends with the switch off again.
  for (const bool on : {true, false}) {
    SetHtmlMediaEnabled(on);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.type) + (on ? " (on)" : " (off)"));
      const int expected = on ? c.on : c.off;
      EXPECT_EQ(MediaKindOfType(tesselo::Utf8ToUtf16(c.type)), expected);
      // The same through a parsed source.
      const Parsed parsed = Parse("<vs:embedGroup><vs:source src='page' type='" +
                                  std::string(c.type) + "'/></vs:embedGroup>");
      ASSERT_NE(parsed.layout, nullptr) << parsed.error;
      auto* group = dynamic_cast<const Content*>(parsed.layout->root);
      ASSERT_NE(group, nullptr);
      ASSERT_EQ(group->sources_.size(), 1u);
      EXPECT_EQ(group->sources_[0].kind, expected);
    }
  }
  SetHtmlMediaEnabled(false);
}

// One description with each inline form, checked against the flat text and the list of runs the
// parser makes of it.
TEST_F(LayoutParserTest, TextContent) {
  const Parsed parsed = Parse(
      "<xul:description id='d' style='font-size:20'>a <h:b>b</h:b> <h:i>i</h:i> <h:u>u</h:u>"
      "&amp;<h:p>para<h:br/></h:p><h:span>s</h:span><xul:image src='x.png'/>"
      "<vs:continuation-control><vs:button id='more'/></vs:continuation-control>"
      "<vs:set-property name='skipped'/></xul:description>");
  ASSERT_NE(parsed.layout, nullptr) << parsed.error;
  auto* description = dynamic_cast<const Description*>(parsed.layout->root);
  ASSERT_NE(description, nullptr);
  const TextContainerNode* flow = description->flow_;
  ASSERT_NE(flow, nullptr);
  // Built from "a ", b, a space, i, a space, u, &, para, s and Z, where Z stands for the embedded
  // image. Line and paragraph breaks add runs but no characters, and neither the continuation
  // control nor set-property leaves a trace in the text.
  EXPECT_EQ(flow->flowText_, "a b i u&parasZ");
  const std::vector<TextRun*>& runs = *flow->runs_;
  // a, b, " ", i, " ", u, &, para start, para, br, para end, s, Z
  ASSERT_EQ(runs.size(), 13u);
  // The indexes follow the run list above: 1 is b, 3 is i and 5 is u, with the spaces between them
  // as runs of their own.
  EXPECT_TRUE(runs[1]->fontSpec_->bold);
  EXPECT_TRUE(runs[3]->fontSpec_->italic);
  EXPECT_TRUE(runs[5]->fontSpec_->underline);
  EXPECT_TRUE(runs[7]->paragraphStart_);
  // Run 9 is the br and run 10 the paragraph's end; both force a break after themselves.
  EXPECT_TRUE(runs[9]->breakAfter_ && runs[10]->breakAfter_);
  // The continuation control is the description's child, not text.
  ASSERT_NE(description->continuationControl_, nullptr);
  // The field points at the button inside vs:continuation-control, with no node for the wrapper
  // itself.
  EXPECT_EQ(description->continuationControl_->id_, "more");
  ASSERT_EQ(description->children_.size(), 1u);
  EXPECT_EQ(description->children_[0], description->continuationControl_);
  // The embedded image takes its style from the description after its own
  // ancestors.
  auto* embedded = dynamic_cast<const EmbeddedNode*>(flow->children_.back());
  // The image is the flow's last child because the elements after it in the markup add nothing to
  // the flow.
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(embedded->owner_, description);
  EXPECT_NE(dynamic_cast<const Content*>(embedded->node_), nullptr);
  EXPECT_EQ(embedded->node_->GetStyle("font-size", true, kEmptyStyleValue), "20");
}

// A vs:textFlow pours one text through several descriptions. Its placeholders name the boxes by
// idref, and their order gives the previous_ and next_ chain: A, then B, then C. D is named by no
// placeholder and stays outside.
TEST_F(LayoutParserTest, TextFlowChainsItsPlaceholders) {
  const Parsed parsed = Parse(
      "<xul:vbox><xul:description id='A'>own text</xul:description>"
      "<xul:description id='B'/><xul:description id='C'/><xul:description id='D'/></xul:vbox>"
      "<vs:textFlow>Flowing <xul:description idref='A'>into</xul:description> "
      "<xul:description idref='B'/><xul:description idref='C'/> boxes</vs:textFlow>");
  ASSERT_NE(parsed.layout, nullptr) << parsed.error;
  const std::vector<Node*>& boxes = parsed.layout->root->children_;
  auto* a = static_cast<Description*>(boxes[0]);
  auto* b = static_cast<Description*>(boxes[1]);
  auto* c = static_cast<Description*>(boxes[2]);
  auto* d = static_cast<Description*>(boxes[3]);
  // Both text roots are kept: A's own and the flow's.
  ASSERT_EQ(parsed.layout->textRoots.size(), 2u);
  const TextContainerNode* flow = parsed.layout->textRoots[1];
  // Text inside a placeholder is part of the flow, and empty placeholders add nothing. "Flowing ",
  // "into", a space and " boxes" therefore meet with two spaces before boxes.
  EXPECT_EQ(flow->flowText_, "Flowing into  boxes");
  // A flow shared by several boxes belongs to none of them.
  EXPECT_EQ(flow->owner_, nullptr);
  // This holds for A too: although its own text is still a text root, the box now points to the
  // shared flow.
  for (const Description* box : {a, b, c}) EXPECT_EQ(box->flow_, flow);
  EXPECT_EQ(a->previous_, nullptr);
  EXPECT_EQ(a->next_, b);
  EXPECT_EQ(b->previous_, a);
  EXPECT_EQ(b->next_, c);
  EXPECT_EQ(c->previous_, b);
  EXPECT_EQ(c->next_, nullptr);
  EXPECT_EQ(d->flow_, nullptr);
  EXPECT_EQ(d->previous_, nullptr);
}

// The link is not made to the description itself but to its ancestor at the level of the shown
// box. Here d sits in the hbox, and the hbox and the box share the vbox as parent, so the box
// points to the hbox.
TEST_F(LayoutParserTest, TruncationLinkPointsAtTheDescriptionsSiblingSubtree) {
  const Parsed parsed = Parse(
      "<xul:vbox><xul:hbox><xul:description id='d'>t</xul:description></xul:hbox>"
      "<xul:box style='-vs-show-if-description-truncated-idref:d'/></xul:vbox>");
  ASSERT_NE(parsed.layout, nullptr) << parsed.error;
  Node* hbox = parsed.layout->root->children_[0];
  Node* shown = parsed.layout->root->children_[1];
  EXPECT_EQ(shown->truncationSource_, hbox);
  // The source is marked by pointing at itself, so code that follows the field has to stop there.
  // The description inside stays unmarked.
  EXPECT_EQ(hbox->truncationSource_, hbox);
  EXPECT_EQ(hbox->children_[0]->truncationSource_, nullptr);
}

// Action elements become entries in actions_, in document order, for buttons and text links alike.
// A set-property with an empty value sets an empty string, while one without a value attribute
// becomes kRemoveProperty.
TEST_F(LayoutParserTest, Actions) {
  const Parsed parsed = Parse(
      "<xul:vbox><vs:button src='b.png' hover-src=' resource:h.png ' animate-mouse-out='true'>"
      "<vs:set-property name='empty' value=''/>"
      "<vs:set-property name='gone' scope='feed'/>"
      "<vs:call-method name='m' scope='user'><vs:argument value='1'/><h:x value='2'/>"
      "</vs:call-method>"
      "<vs:goto-url href=' next.html ' select-item='it' scope='other'/>"
      "<xul:box/></vs:button>"
      "<xul:description><h:a href='l.html'><vs:set-property name='p' value='v'/>"
      "<vs:call-method name='c'/>link</h:a></xul:description></xul:vbox>");
  ASSERT_NE(parsed.layout, nullptr) << parsed.error;
  auto* button = dynamic_cast<const Button*>(parsed.layout->root->children_[0]);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->src_, "http://base.test/dir/b.png");
  EXPECT_EQ(button->hoverSrc_, "file:///resources/h.png");
  // An image attribute that is absent gives an empty string, not the base URL.
  EXPECT_EQ(button->pressedSrc_, "");
  EXPECT_TRUE(button->animateMouseOut_);
  // Only the box is a child node: action elements are not.
  EXPECT_EQ(button->children_.size(), 1u);
  const std::vector<LayoutAction>& actions = button->actions_;
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0].kind, LayoutAction::kSetProperty);
  EXPECT_EQ(actions[0].name, u"empty");
  EXPECT_EQ(actions[0].value, u"");
  EXPECT_EQ(actions[1].kind, LayoutAction::kRemoveProperty);
  EXPECT_EQ(actions[1].scope, LayoutAction::kScopeFeed);
  EXPECT_EQ(actions[2].kind, LayoutAction::kCallMethod);
  EXPECT_EQ(actions[2].scope, LayoutAction::kScopeUser);
  // Arguments count by position and not by element name: the h:x supplies the second one.
  EXPECT_EQ(actions[2].arguments, (std::vector<string16>{u"1", u"2"}));
  EXPECT_EQ(actions[3].kind, LayoutAction::kGotoUrl);
  EXPECT_EQ(actions[3].value, u"http://base.test/dir/next.html");
  EXPECT_EQ(actions[3].selectItem, u"it");
  // An unknown scope such as 'other' becomes kScopeItem, which is also what the link's action
  // below gets with no scope at all.
  EXPECT_EQ(actions[3].scope, LayoutAction::kScopeItem);

  auto* description = static_cast<const Description*>(parsed.layout->root->children_[1]);
  auto* link = dynamic_cast<const Link*>(description->flow_->children_[0]);
  ASSERT_NE(link, nullptr);
  ASSERT_EQ(link->actions_.size(), 3u);
  // The link's own href comes first, ahead of the actions from its child elements.
  EXPECT_EQ(link->actions_[0].kind, LayoutAction::kGotoUrl);
  EXPECT_EQ(link->actions_[0].scope, LayoutAction::kScopeItem);
  EXPECT_EQ(link->actions_[0].value, u"http://base.test/dir/l.html");
  EXPECT_EQ(link->actions_[0].name, u"");
  EXPECT_EQ(link->actions_[1].kind, LayoutAction::kSetProperty);
  EXPECT_EQ(link->actions_[2].kind, LayoutAction::kCallMethod);
  EXPECT_TRUE(link->actions_[2].arguments.empty());
  // The run refers to the link's vector by address and holds no copy, so the vector must stay in
  // place for as long as the run is used.
  EXPECT_EQ((*description->flow_->runs_)[0]->linkActions_, &link->actions_);

  // An href present but empty still adds the URL action.
  const Parsed empty_href = Parse("<vs:button href=''/>");
  ASSERT_NE(empty_href.layout, nullptr);
  EXPECT_EQ(static_cast<const Button*>(empty_href.layout->root)->actions_.size(), 1u);
}

// Equal shared pointers mean the same object, so callers share one tree, and a change made through
// one of them would show in the others.
TEST_F(LayoutParserTest, DefaultLayoutIsBuiltOnce) {
  std::shared_ptr<VsLayout> first = GetDefaultLayout();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetDefaultLayout(), first);
  EXPECT_NE(dynamic_cast<const HBox*>(first->root), nullptr);
  EXPECT_TRUE(first->root->children_.empty());
  EXPECT_EQ(first->windowFrameStyle, kWindowFrameAuto);
}

// Builds nesting deeper than libxml2's reader allows, through the DOM.
DomNodePtr NestedWindow(DomDocumentPtr& document, int levels, const string16& ns,
                        const string16& first, const string16& inner) {
  // The new document goes back through the reference, so the caller holds it while it works with
  // the returned window.
  document = DomDocument::CreateEmpty();
  DomNodePtr window = document->CreateElementNS(kXulNamespaceUri, u"xul:window");
  document->SetDocumentElement(window);
  DomNodePtr parent = window;
  // levels counts the elements below the window: with 2 there is one first element and one inner
  // element within it. The first is always in the XUL namespace because it is the layout's root.
  // Going down in a loop keeps 20000 levels off the call stack while the tree is built.
  for (int i = 0; i < levels; ++i) {
    DomNodePtr child = i == 0 ? document->CreateElementNS(kXulNamespaceUri, first)
                              : document->CreateElementNS(ns, inner);
    parent->AppendChild(child);
    parent = child;
  }
  return document->GetDocumentElement();
}

// Exactly kMaxDepth levels below the window are accepted and one more is refused. The deep cases
// show that a far deeper tree ends in the same error, for boxes as well as for inline text.
TEST_F(LayoutParserTest, NestingIsBounded) {
  // Built from the constant, so a new limit moves both the boundary cases and the message.
  const std::string error =
      "Layout nested deeper than " + std::to_string(LayoutParser::kMaxDepth) + " levels";
  const struct Case {
    const char* name;
    int levels;
    string16 ns;
    string16 first;
    string16 inner;
    bool ok;
  } cases[] = {
      {"boxes at the limit", LayoutParser::kMaxDepth, kXulNamespaceUri, u"xul:vbox", u"xul:vbox",
       true},
      {"boxes past it", LayoutParser::kMaxDepth + 1, kXulNamespaceUri, u"xul:vbox", u"xul:vbox",
       false},
      {"deep boxes", 20000, kXulNamespaceUri, u"xul:vbox", u"xul:vbox", false},
      {"deep text", 20000, kXhtmlNamespaceUri, u"xul:description", u"h:span", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DomDocumentPtr document;
    DomNodePtr window = NestedWindow(document, c.levels, c.ns, c.first, c.inner);
    LayoutParser parser(u"", u"");
    const std::shared_ptr<VsLayout> layout = parser.ParseDocument(window);
    EXPECT_EQ(layout != nullptr, c.ok);
    EXPECT_EQ(parser.error_for_testing(), c.ok ? "" : error);
  }
}

// Hostile variations of a document that uses every construct: each gives a
// layout, or null with one error, and never a crash or a leak.
TEST_F(LayoutParserTest, MutatedDocumentsFailCleanly) {
  // Two references run through the body: the truncation link names d and the text flow names e.
  // Mutants that drop or empty an id therefore also test links that no longer resolve.
  const std::string body =
      "<xul:vbox id='r' flex='1' style='width:10;-vs-show-if-description-truncated-idref:d'>"
      "<xul:description id='d' style='font-family:Parser Test Sans'>Hi <h:b>b</h:b><h:a "
      "href='x'><vs:goto-url href='y'/>l</h:a><h:p>p<h:br/></h:p><xul:image src='i'/>"
      "<vs:continuation-control><vs:button/></vs:continuation-control></xul:description>"
      "<xul:description id='e'/>"
      "<vs:button href='h'><vs:call-method name='m'><vs:argument value='1'/></vs:call-method>"
      "</vs:button><vs:textField action-on-enter='true'>t</vs:textField>"
      "<vs:embedGroup><vs:s src='v' type='video/x'/></vs:embedGroup><xul:stack><h:u>u</h:u>"
      "</xul:stack></xul:vbox>"
      "<vs:textFlow>flow <xul:description idref='e'/></vs:textFlow>";
  const std::string document = WindowXml(body, "style='-vs-log-id:x'");
  // The unchanged document has to parse, otherwise the mutants would fail for a reason that has
  // nothing to do with their mutation.
  ASSERT_NE(ParseXmlText(document).layout, nullptr);

  std::vector<std::string> mutants;
  // Every element renamed, every attribute dropped or doubled onto its
  // neighbour's name, text spliced after every tag.
  for (size_t i = 0; i < document.size(); ++i) {
    // Start tags alone are renamed; a slash after the bracket marks an end tag.
    if (document[i] == '<' && i + 1 < document.size() && document[i + 1] != '/') {
      const size_t colon = document.find(':', i);
      const size_t end = document.find_first_of(" />", i);
      // The colon must come before the end of the name, or it would belong to an attribute or to
      // later text.
      if (colon < end) {
        for (const char* name : {"xul:q", "h:q", "vs:q", "vs:textFlow", "xul:description"}) {
          std::string m = document;
          // The count is the length of the prefixed name: for <h:b> the end lies 4 after the
          // bracket, and 4 - 1 = 3 characters are replaced.
          m.replace(i + 1, end - i - 1, name);
          // The matching end tag keeps its old name: the document stops being
          // well-formed and is skipped, unless the element is empty.
          mutants.push_back(m);
        }
      }
    }
    // Namespace declarations match as well, so some mutants use a prefix that is no longer
    // declared.
    if (document[i] == '=' && document[i + 1] == '\'') {
      size_t name_start = document.rfind(' ', i) + 1;
      size_t value_end = document.find('\'', i + 2);
      std::string dropped = document;
      // Erases from the space before the name through the closing quote. For " flex='1'" with the
      // space at 0, name_start is 1 and value_end is 8, so 8 + 1 - 0 = 9 characters go and the tag
      // stays well-formed.
      dropped.erase(name_start - 1, value_end + 1 - (name_start - 1));
      mutants.push_back(dropped);
      std::string emptied = document;
      // Keeps the name and both quotes, which tests an attribute that is present but empty.
      emptied.erase(i + 2, value_end - i - 2);
      mutants.push_back(emptied);
    }
    if (document[i] == '>') {
      std::string spliced = document;
      // The text has a two-byte character and a trailing space. After the last end tag it falls
      // outside the root element, so that mutant is not well-formed.
      spliced.insert(i + 1, "x\xC3\xA4 ");
      mutants.push_back(spliced);
    }
  }
  int parsed_documents = 0;
  for (const std::string& m : mutants) {
    DomDocumentPtr dom = DomDocument::ParseXml(m, u"http://base.test/", 0);
    // Mutants that are no longer well-formed never reach the layout parser, so they are passed
    // over without counting.
    if (!dom) continue;
    ++parsed_documents;
    LayoutParser parser(u"http://base.test/", u"");
    const std::shared_ptr<VsLayout> layout = parser.ParseDocument(dom->GetDocumentElement());
    // Either outcome is accepted for a mutant; what must hold is that a null layout and an error
    // text come together. The mutant is printed so that a failure can be repeated.
    EXPECT_EQ(layout == nullptr, !parser.error_for_testing().empty()) << m;
  }
  // If no mutant came through the XML reader, the loop would have checked nothing and still
  // passed.
  EXPECT_GT(parsed_documents, 0);

  // Unpaired surrogates only come through the DOM (the XML reader refuses
  // them): they become U+FFFD, in ids, styles and actions alike.
  DomDocumentPtr dom = DomDocument::ParseXml(document, u"", 0);
  ASSERT_TRUE(dom);
  DomNodePtr root = dom->GetDocumentElement()->GetFirstChildElement();
  // 0xD800 is the first half of a surrogate pair and needs a second half after it; the letter b
  // follows instead.
  const string16 lone = string16(u"a") + char16_t(0xD800) + u"b";
  root->SetAttribute(u"id", lone);
  // Puts the broken text into an ordinary property and into the font lookup, which handles its
  // value separately.
  root->SetAttribute(u"style", u"x:" + lone + u";font-family:" + lone);
  LayoutParser parser(u"", u"");
  const std::shared_ptr<VsLayout> layout = parser.ParseDocument(dom->GetDocumentElement());
  // As with the mutants, the new id and style may or may not give a layout; the check is that
  // layout and error agree.
  EXPECT_EQ(layout == nullptr, !parser.error_for_testing().empty());
}

}  // namespace
}  // namespace vistrama_layout
