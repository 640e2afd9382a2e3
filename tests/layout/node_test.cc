#include "core/layout/node.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/layout/box_nodes.h"
#include "core/layout/control_nodes.h"
#include "core/layout/description.h"
#include "core/layout/layout_action.h"
#include "core/layout/style_values.h"
#include "core/layout/text_nodes.h"
#include "core/layout/vs_layout.h"

namespace vistrama_layout {
namespace {

using tesselo::TSPoint;
using tesselo::TSSize;

const std::string kDef = "def";

// A text tree as the parser builds one for a description: the description
// owns nothing of it; the text root holds a span and, inside it, a button
// embedded in the text whose owner is the description.
struct EmbeddedText {
  EmbeddedText() {
    description->SetStyle("color", "#owner");
    root->AddChild(span);
    button->SetStyle("own", "button");
    embedded->owner_ = description.get();
    span->AddChild(embedded);
  }

  std::unique_ptr<Description> description = std::make_unique<Description>();
  std::unique_ptr<Span> root = std::make_unique<Span>();
  Span* span = new Span;
  Button* button = new Button;
  EmbeddedNode* embedded = new EmbeddedNode(button);
};

TEST(NodeStyleTest, WithoutInheritOnlyTheOwnValue) {
  EmbeddedText text;
  text.root->SetStyle("color", "#root");
  // Neither the ancestors nor the owner are asked; the default itself comes back.
  EXPECT_EQ(&text.button->GetStyle("color", false, kDef), &kDef);
  EXPECT_EQ(&text.embedded->GetStyle("color", false, kDef), &kDef);
  EXPECT_EQ(text.button->GetStyle("own", false, kDef), "button");
}

TEST(NodeStyleTest, InheritSearchesAncestorsThenOwner) {
  EmbeddedText text;
  // Nothing on the ancestors: the owner answers, for the embedded node and
  // for the layout node inside it.
  EXPECT_EQ(text.embedded->GetStyle("color", true, kDef), "#owner");
  EXPECT_EQ(text.button->GetStyle("color", true, kDef), "#owner");
  // The text node's own ancestors win over its owner.
  text.root->SetStyle("color", "#root");
  EXPECT_EQ(text.button->GetStyle("color", true, kDef), "#root");
  text.span->SetStyle("color", "#span");
  EXPECT_EQ(text.button->GetStyle("color", true, kDef), "#span");
  // Asked for something nobody has, the default itself comes back.
  EXPECT_EQ(&text.button->GetStyle("margin", true, kDef), &kDef);
  // A root without owner returns the default.
  EXPECT_EQ(&text.root->GetStyle("margin", true, kDef), &kDef);
  EXPECT_EQ(&text.description->GetStyle("margin", true, kDef), &kDef);
}

TEST(NodeStyleTest, SetReplacesAndHasTellsOwnValues) {
  VBox parent;
  parent.SetStyle("color", "#fff");
  Stack* child = new Stack;
  parent.AddChild(child);
  EXPECT_FALSE(child->HasStyle("color"));
  child->SetStyle("width", "10");
  child->SetStyle("width", "20");
  EXPECT_TRUE(child->HasStyle("width"));
  EXPECT_EQ(child->GetStyle("width", false, kEmptyStyleValue), "20");
  // An empty own value still counts as the node's own.
  child->SetStyle("color", "");
  EXPECT_EQ(child->GetStyle("color", true, kDef), "");
}

// Small and large property sets are searched differently: each own value is
// found whatever the set's size, a name that only shares a prefix or length
// with an own one is not, and misses go on to the parent.
TEST(NodeStyleTest, OwnValuesAreFoundInSetsOfEverySize) {
  const std::vector<std::string> names = {"width",   "color",     "height",     "margin",
                                          "padding", "font-size", "line-height"};
  for (size_t count = 0; count <= names.size(); ++count) {
    SCOPED_TRACE(count);
    VBox parent;
    parent.SetStyle("line", "#parent");
    parent.SetStyle("widths", "#parent");
    Stack* child = new Stack;
    parent.AddChild(child);
    for (size_t i = 0; i < count; ++i) child->SetStyle(names[i], "#" + names[i]);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(child->GetStyle(names[i], true, kDef), "#" + names[i]);
    }
    EXPECT_EQ(child->GetStyle("line", true, kDef), "#parent");
    EXPECT_EQ(child->GetStyle("widths", true, kDef), "#parent");
    EXPECT_EQ(&child->GetStyle("colour", true, kDef), &kDef);
    EXPECT_EQ(&child->GetStyle("widths", false, kDef), &kDef);
  }
}

// Past a few dozen properties names go through an index: replacing, erasing,
// copying and comparing give the same answers on either side of it.
TEST(NodeStyleTest, PropertySetsSmallAndIndexed) {
  for (size_t count : {size_t{3}, size_t{40}}) {
    SCOPED_TRACE(count);
    StyleProperties properties;
    for (size_t i = 0; i < count; ++i) {
      properties.insert_or_assign("p" + std::to_string(i), std::to_string(i));
    }
    properties.insert_or_assign("p1", "one");
    ASSERT_EQ(properties.size(), count);
    ASSERT_NE(properties.Find("p1"), nullptr);
    EXPECT_EQ(*properties.Find("p1"), "one");
    EXPECT_EQ(properties.Find("p"), nullptr);
    EXPECT_EQ(properties.erase("p0"), 1u);
    EXPECT_EQ(properties.erase("p0"), 0u);
    EXPECT_FALSE(properties.contains("p0"));
    // Every name after the erased one is still found with its own value.
    for (size_t i = 2; i < count; ++i) {
      const std::string* value = properties.Find("p" + std::to_string(i));
      ASSERT_NE(value, nullptr) << i;
      EXPECT_EQ(*value, std::to_string(i));
    }
    const StyleProperties copy = properties;
    EXPECT_EQ(copy, properties);
    ASSERT_NE(copy.Find("p2"), nullptr);
    EXPECT_EQ(*copy.Find("p2"), "2");
    // The same entries added in the other order compare equal; one value
    // more or different does not.
    StyleProperties reversed;
    for (auto it = properties.end(); it != properties.begin();) {
      --it;
      reversed.insert_or_assign(it->first, it->second);
    }
    EXPECT_EQ(reversed, properties);
    reversed.insert_or_assign("p1", "uno");
    EXPECT_FALSE(reversed == properties);
    reversed.insert_or_assign("p1", "one");
    reversed.insert_or_assign("extra", "");
    EXPECT_FALSE(reversed == properties);
  }
  // The first of a repeated name counts, as in a map.
  const StyleProperties listed = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(*listed.Find("a"), "1");
}

TEST(NodeTreeTest, AddChildTakesOwnershipOnce) {
  VBox root;
  root.AddChild(nullptr);
  EXPECT_TRUE(root.children_.empty());

  HBox* box = new HBox;
  Stack* leaf = new Stack;
  root.AddChild(box);
  box->AddChild(leaf);
  EXPECT_EQ(box->parent_, &root);
  EXPECT_EQ(leaf->parent_, box);
  // A node with a parent already, or the node itself, is not taken again
  // (the tree would delete it twice).
  root.AddChild(leaf);
  root.AddChild(&root);
  EXPECT_EQ(root.children_, (std::vector<Node*>{box}));
  EXPECT_EQ(root.parent_, nullptr);
}

TEST(NodeTreeTest, MediaSources) {
  const MediaSource fresh;
  EXPECT_EQ(fresh.kind, 0);
  EXPECT_EQ(fresh.url, "");
  EXPECT_EQ(fresh.referer, "");
  EXPECT_EQ(fresh.width, -1);
  EXPECT_EQ(fresh.height, -1);

  MediaSource kept;
  kept.url = "kept";
  std::vector<MediaSource> out{kept};
  EXPECT_FALSE(Stack().GetMediaSources(&out));
  ASSERT_EQ(out.size(), 1u);

  // A button appends its four images, empty ones included.
  Button button;
  ASSERT_TRUE(button.GetMediaSources(&out));
  ASSERT_EQ(out.size(), 5u);
  for (size_t i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i].kind, MediaSource::kKindImage);
    EXPECT_EQ(out[i].url, "");
    EXPECT_EQ(out[i].referer, "");
    EXPECT_EQ(out[i].width, -1);
    EXPECT_EQ(out[i].height, -1);
  }
  button.src_ = "a";
  button.hoverSrc_ = "b";
  button.clickedSrc_ = "d";
  out.clear();
  button.GetMediaSources(&out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].url, "a");
  EXPECT_EQ(out[1].url, "b");
  EXPECT_EQ(out[2].url, "");
  EXPECT_EQ(out[3].url, "d");

  // Content replaces what out held.
  Content content;
  MediaSource video;
  video.kind = MediaSource::kKindVideo;
  video.url = "v";
  content.sources_ = {video};
  ASSERT_TRUE(content.GetMediaSources(&out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, MediaSource::kKindVideo);
  EXPECT_EQ(out[0].url, "v");
}

TEST(NodeTreeTest, AxisOperationsRoundTrip) {
  const HBox hbox;
  const VBox vbox;
  for (const LinearLayout* box :
       {static_cast<const LinearLayout*>(&hbox), static_cast<const LinearLayout*>(&vbox)}) {
    SCOPED_TRACE(box->IsHorizontal() ? "hbox" : "vbox");
    const TSSize size = box->MakeSize(3.0f, 4.0f);
    EXPECT_EQ(box->MainSize(size), 3.0f);
    EXPECT_EQ(box->CrossSize(size), 4.0f);
    const TSPoint point = box->MakePoint(5.0f, 6.0f);
    EXPECT_EQ(box->MainPosition(point), 5.0f);
    EXPECT_EQ(box->CrossPosition(point), 6.0f);
  }
  EXPECT_TRUE(hbox.IsHorizontal());
  EXPECT_FALSE(vbox.IsHorizontal());
  EXPECT_EQ(hbox.MakeSize(3.0f, 4.0f), (TSSize{3.0f, 4.0f}));
  EXPECT_EQ(vbox.MakeSize(3.0f, 4.0f), (TSSize{4.0f, 3.0f}));
  EXPECT_EQ(vbox.MakePoint(5.0f, 6.0f), (TSPoint{6.0f, 5.0f}));
}

TEST(NodeTreeTest, PrepareCollectsTruncationKeysAndChainedFlows) {
  VBox root;
  // A truncation pair among the children: the shown node and the subtree
  // holding the description.
  Stack* shown = new Stack;
  HBox* source = new HBox;
  root.AddChild(shown);
  root.AddChild(source);
  shown->truncationSource_ = source;
  source->truncationSource_ = source;
  // Two boxes of one text flow deeper down, and a description alone.
  Span flow;
  Span own_text;
  Description* first = new Description;
  Description* second = new Description;
  Description* alone = new Description;
  first->flow_ = second->flow_ = &flow;
  first->next_ = second;
  second->previous_ = first;
  alone->flow_ = &own_text;
  source->AddChild(first);
  root.AddChild(alone);
  Stack* inner = new Stack;
  second->AddChild(inner);
  root.AddChild(second);

  std::set<const Node*> keys;
  root.Prepare(&keys);
  EXPECT_EQ(keys, (std::set<const Node*>{source, &flow}));

  std::set<const Node*> alone_keys;
  alone->Prepare(&alone_keys);
  EXPECT_TRUE(alone_keys.empty());
  std::set<const Node*> shown_keys;
  shown->Prepare(&shown_keys);
  EXPECT_EQ(shown_keys, (std::set<const Node*>{source}));
}

TEST(NodeTreeTest, TextContainerOperations) {
  Text text;
  text.text_ = "hi";
  Paragraph paragraph;
  LineBreak line_break;
  Span span;
  Link link;
  link.actions_.resize(2);
  Stack* stack = new Stack;
  EmbeddedNode embedded(stack);
  EmbeddedNode empty(nullptr);

  EXPECT_FALSE(Stack().IsTextContainer());
  for (const TextContainerNode* node : std::initializer_list<const TextContainerNode*>{
           &text, &paragraph, &line_break, &span, &link, &embedded, &empty}) {
    EXPECT_TRUE(node->IsTextContainer());
    EXPECT_EQ(node->GetText() != nullptr, node == &text);
    EXPECT_EQ(node->GetLinkActions() != nullptr, node == &link);
    EXPECT_EQ(node->BreaksBefore(), node == &paragraph);
    EXPECT_EQ(node->IsParagraph(), node == &paragraph);
    EXPECT_EQ(node->BreaksAfter(), node == &paragraph || node == &line_break);
    EXPECT_EQ(node->GetEmbeddedNode() != nullptr, node == &embedded);
  }
  EXPECT_EQ(*text.GetText(), "hi");
  EXPECT_EQ(link.GetLinkActions(), &link.actions_);
  EXPECT_EQ(embedded.GetEmbeddedNode(), stack);
  EXPECT_EQ(embedded.children_, (std::vector<Node*>{stack}));
  EXPECT_EQ(stack->parent_, &embedded);
  EXPECT_TRUE(empty.children_.empty());
}

// Counts destructions, to show each node is deleted exactly once.
template <typename Base>
class Counted : public Base {
 public:
  template <typename... Args>
  explicit Counted(int* deleted, Args&&... args)
      : Base(std::forward<Args>(args)...), deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(VsLayoutTest, DefaultsAndRecords) {
  const VsLayout layout;
  EXPECT_EQ(layout.root, nullptr);
  EXPECT_TRUE(layout.textRoots.empty());
  EXPECT_FALSE(layout.interactive);
  EXPECT_TRUE(layout.openFlashLinksInNewTab);
  EXPECT_EQ(layout.logId, "");
  EXPECT_EQ(layout.windowFrameStyle, kWindowFrameAuto);
  EXPECT_EQ(kWindowFrameNone, 0);
  EXPECT_EQ(kWindowFrameShadow, 3);

  const LayoutAction action;
  EXPECT_EQ(action.kind, LayoutAction::kSetProperty);
  EXPECT_EQ(action.scope, LayoutAction::kScopeItem);
  EXPECT_TRUE(action.name.empty() && action.value.empty() && action.selectItem.empty());
  EXPECT_TRUE(action.arguments.empty());
  EXPECT_EQ(LayoutAction::kGotoUrl, 3);
  EXPECT_EQ(LayoutAction::kScopeUser, 2);
}

TEST(VsLayoutTest, DestroyingDeletesEveryNodeOnce) {
  int deleted = 0;
  {
    auto layout = std::make_shared<VsLayout>();
    VBox* root = new Counted<VBox>(&deleted);
    layout->root = root;
    Description* description = new Counted<Description>(&deleted);
    root->AddChild(description);
    // The description's continuation control is also its child.
    description->continuationControl_ = new Counted<Button>(&deleted);
    description->AddChild(description->continuationControl_);

    // Its text: a paragraph with text, and a button embedded in the text.
    Span* text_root = new Counted<Span>(&deleted);
    layout->textRoots.push_back(text_root);
    description->flow_ = text_root;
    Paragraph* paragraph = new Counted<Paragraph>(&deleted);
    text_root->AddChild(paragraph);
    Text* text = new Counted<Text>(&deleted);
    text->text_ = "Hello";
    paragraph->AddChild(text);
    auto* embedded = new Counted<EmbeddedNode>(&deleted, new Counted<Button>(&deleted));
    embedded->owner_ = description;
    paragraph->AddChild(embedded);

    // Prepared runs are deleted with their root, and so are runs replaced.
    text_root->flowText_ = "HelloZ";
    text_root->runs_.reset(new std::vector<TextRun*>);
    text_root->runs_->push_back(new TextRun);
    text_root->runs_->back()->fontSpec_ = std::make_unique<tesselo::FontSpec>();
    text_root->runs_.reset(new std::vector<TextRun*>{new TextRun, new TextRun});

    // A second text root, a flow shown by no description.
    layout->textRoots.push_back(new Counted<Span>(&deleted));
  }
  EXPECT_EQ(deleted, 9);
}

}  // namespace
}  // namespace vistrama_layout
