// The layout document parser: a xul:window document of XUL, XHTML and
// layout-namespace elements becomes a VsLayout node tree. All or nothing: a
// document that breaks a rule gives null, and the reason stays inside the
// parser (nothing logs or shows it).
//
// Threads: a parse runs on its caller's thread and keeps its state in its own
// LayoutParser; the only shared thing it touches is the glyph font cache,
// asked which font families exist.
#ifndef VISTRAMA_CORE_LAYOUT_LAYOUT_PARSER_H_
#define VISTRAMA_CORE_LAYOUT_LAYOUT_PARSER_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/foundation/dom_node.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/string16.h"
#include "core/layout/layout_action.h"
#include "core/layout/vs_layout.h"

namespace vistrama_layout {

class Content;
class Description;
class Node;
class TextContainerNode;

extern const tesselo::char16 kXulNamespaceUri[];
extern const tesselo::char16 kXhtmlNamespaceUri[];
// The layout namespace is tesselo::kLayoutNamespaceUri (core/foundation/xsl_transform.h).

// Parses the document whose element is root. URL attributes resolve against
// base_url, "resource:" ones against resource_base_url. A new layout, or null
// when the document breaks a rule.
std::shared_ptr<VsLayout> ParseLayout(const tesselo::DomNodePtr& root,
                                      const tesselo::string16& base_url,
                                      const tesselo::string16& resource_base_url);

// The older engine build shows web pages as media: while on, a media type
// starting "application/x-vistrama-html" is MediaSource::kKindHtml; while off
// (the default) it is an image, as any unknown type. Any thread; set it
// before the first parse.
void SetHtmlMediaEnabled(bool enabled);
bool IsHtmlMediaEnabled();

// The kind of a media source of the given "type" attribute.
int MediaKindOfType(const tesselo::string16& type);

// The layout of a window holding one empty box, built on first use; every call
// returns the same layout. Main thread.
std::shared_ptr<VsLayout> GetDefaultLayout();

// How error texts name a node: its namespace URI, "#" and its local name.
std::string DescribeElement(const tesselo::DomNodePtr& node);

// The working state of one parse.
class LayoutParser {
 public:
  // Elements and text nested deeper than this refuse the document: node trees
  // are destroyed and searched recursively.
  static constexpr int kMaxDepth = 128;

  LayoutParser(const tesselo::string16& base_url, const tesselo::string16& resource_base_url);
  LayoutParser(const LayoutParser&) = delete;
  LayoutParser& operator=(const LayoutParser&) = delete;
  ~LayoutParser();

  // The whole parse; call once. Null on any error.
  std::shared_ptr<VsLayout> ParseDocument(const tesselo::DomNodePtr& root);

  // Appends the records of element's action children (vs:set-property,
  // vs:call-method, vs:goto-url) in document order. False, with the error
  // set, for a call-method argument without a value.
  bool ParseActions(const tesselo::DomNodePtr& element, std::vector<LayoutAction>* actions);

  // The trimmed url against the resource base when it begins "resource:",
  // else against the base.
  tesselo::string16 ResolveUrl(const tesselo::string16& url) const;

  // The first error of the parse; empty while there is none.
  const std::string& error_for_testing() const { return error_; }

 private:
  class DepthGuard;
  // A node's type, namespace and local name, read once per node.
  struct NodeName;

  std::unique_ptr<Node> ParseNode(const tesselo::DomNodePtr& element, const NodeName& name);
  std::unique_ptr<Description> ParseDescription(const tesselo::DomNodePtr& element,
                                                const NodeName& name);
  bool ParseChildElements(const tesselo::DomNodePtr& element, Node* parent);
  bool ParseCommonAttributes(const tesselo::DomNodePtr& element, Node* node);
  void ParseStyleAttribute(const std::string& style, Node* node, bool overwrite);
  std::string ResolveFontFamily(const std::string& families);
  void ParseMediaSource(const tesselo::DomNodePtr& element, bool is_image, Content* content);
  void ParseButtonAttributes(const tesselo::DomNodePtr& element, Node* node);
  std::unique_ptr<Node> ParseTextNode(const tesselo::DomNodePtr& node, const NodeName& name,
                                      Description* owner);
  bool ParseTextChildren(const tesselo::DomNodePtr& element, TextContainerNode* parent,
                         Description* owner);
  bool ParseContinuationControl(const tesselo::DomNodePtr& control, Description* owner);
  bool ParseTextFlow(const tesselo::DomNodePtr& flow);
  bool ResolveTruncationLinks();
  bool ReadRootFlags();
  // ResolveUrl of a url trimmed already.
  tesselo::string16 ResolveTrimmedUrl(const tesselo::string16& trimmed) const;
  std::string ResolveTrimmedUrlUtf8(const tesselo::string16& trimmed) const;
  std::string ResolveTrimmedUrlUtf8(std::string_view trimmed) const;
  // Keeps the first error only; always false, for returning.
  bool Fail(std::string error);

  // Each base is split once for the whole document.
  const tesselo::UrlResolver baseUrl_;
  const tesselo::UrlResolver resourceBaseUrl_;
  std::shared_ptr<VsLayout> layout_;
  // Raw pointers into the tree being built; they die with it.
  std::unordered_map<std::string, Node*> ids_;
  std::map<tesselo::string16, Description*> descriptions_;
  std::vector<Node*> truncationNodes_;
  // Descriptions a text flow already shows: none is chained twice.
  std::set<Description*> flowDescriptions_;
  std::map<std::string, std::string> fontFamilies_;
  // Where NodeName reads each element's name, reused node after node.
  std::string nameNamespace_;
  std::string nameLocal_;
  // Where attribute values and text are read in UTF-8, reused the same way.
  std::string value_;
  // The values of the attributes every element may carry (ParseCommonAttributes).
  std::string commonValues_[8];
  int depth_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_LAYOUT_PARSER_H_
