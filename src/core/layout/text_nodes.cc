/*
 * Supplies the answers from which CollectRuns builds a text root's runs: where a node breaks, and
 * what text, link actions or embedded node it carries. The base class defaults to no break and
 * null, and node kinds override what sets them apart.
 */
#include "core/layout/text_nodes.h"

namespace vistrama_layout {

const std::string& TextContainerNode::GetStyle(std::string_view name, bool inherit,
                                               const std::string& def) const {
  // The owner is asked first, but its answer serves just as the default for the node's own lookup.
  // Owners chain through this call, so a cycle of them would never return.
  const std::string& fallback = inherit && owner_ ? owner_->GetStyle(name, true, def) : def;
  return Node::GetStyle(name, inherit, fallback);
}

void TextContainerNode::Layout(LayoutContext& context, const LayoutBounds& bounds,
                               LayoutMetrics& metrics) const {}

bool TextContainerNode::IsTextContainer() const { return true; }

const std::vector<LayoutAction>* TextContainerNode::GetLinkActions() const { return nullptr; }

bool TextContainerNode::BreaksBefore() const { return false; }

bool TextContainerNode::BreaksAfter() const { return false; }

bool TextContainerNode::IsParagraph() const { return false; }

const std::string* TextContainerNode::GetText() const { return nullptr; }

Node* TextContainerNode::GetEmbeddedNode() const { return nullptr; }

const std::string* Text::GetText() const { return &text_; }

// Even an empty paragraph yields two marker runs, one from each break.
bool Paragraph::BreaksBefore() const { return true; }

bool Paragraph::BreaksAfter() const { return true; }

bool Paragraph::IsParagraph() const { return true; }

bool LineBreak::BreaksAfter() const { return true; }

// Non-null even when empty, so a nested link without actions still replaces the outer link's.
const std::vector<LayoutAction>* Link::GetLinkActions() const { return &actions_; }

EmbeddedNode::EmbeddedNode(Node* node) {
  AddChild(node);
  // A node that AddChild refused (it has another parent) is not ours to show.
  if (node && node->parent_ == this) node_ = node;
}

Node* EmbeddedNode::GetEmbeddedNode() const { return node_; }

}  // namespace vistrama_layout
