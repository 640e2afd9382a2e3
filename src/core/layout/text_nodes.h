// The nodes of a text tree: text, spans, links, paragraphs, line breaks and
// layout elements embedded in text. A text root is a container without parent,
// owned by its VsLayout; only roots carry runs, segments and the flow text.
#ifndef VISTRAMA_CORE_LAYOUT_TEXT_NODES_H_
#define VISTRAMA_CORE_LAYOUT_TEXT_NODES_H_

#include <atomic>
#include <string>
#include <vector>

#include "core/layout/layout_action.h"
#include "core/layout/node.h"
#include "core/layout/text_run.h"

namespace vistrama_layout {

class TextContainerNode : public Node {
 public:
  using Node::GetStyle;
  // With inherit, a lookup that finds nothing on the node and its parents
  // falls back to owner_'s lookup (so the node's own ancestors win).
  const std::string& GetStyle(std::string_view name, bool inherit,
                              const std::string& def) const override;
  // Text containers are laid out by the description that shows them.
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override;
  bool IsTextContainer() const override;

  // The actions of a link, else null.
  virtual const std::vector<LayoutAction>* GetLinkActions() const;
  virtual bool BreaksBefore() const;
  virtual bool BreaksAfter() const;
  virtual bool IsParagraph() const;
  // The text of a text node, else null.
  virtual const std::string* GetText() const;
  // The layout node embedded in text, else null.
  virtual Node* GetEmbeddedNode() const;

  // Filled on text roots when the text is prepared; the segments may come
  // later, on first use (GetPreparedRuns).
  std::vector<TextSegment> segments_;
  std::string flowText_;  // all text of the tree, one "Z" per embedded node
  TextRunList runs_;
  // The runs are built but their segments not yet cut.
  std::atomic<bool> segmentsPending_ = false;
  // A second style source, asked after the parents (not owned).
  Node* owner_ = nullptr;
};

// A DOM text node.
class Text : public TextContainerNode {
 public:
  const std::string* GetText() const override;

  std::string text_;  // UTF-8
};

// XHTML p.
class Paragraph : public TextContainerNode {
 public:
  bool BreaksBefore() const override;
  bool BreaksAfter() const override;
  bool IsParagraph() const override;
};

// XHTML br.
class LineBreak : public TextContainerNode {
 public:
  bool BreaksAfter() const override;
};

// A plain container: XHTML span, b, i, u, a nested description or text flow,
// and every text root.
class Span : public TextContainerNode {};

// XHTML a.
class Link : public Span {
 public:
  const std::vector<LayoutAction>* GetLinkActions() const override;

  std::vector<LayoutAction> actions_;
};

// A layout element inside text. The embedded node is also this node's only
// child, and is deleted as that child.
class EmbeddedNode : public TextContainerNode {
 public:
  // Takes ownership of node (may be null).
  explicit EmbeddedNode(Node* node);

  Node* GetEmbeddedNode() const override;

  Node* node_ = nullptr;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_TEXT_NODES_H_
