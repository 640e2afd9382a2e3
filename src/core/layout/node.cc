#include "core/layout/node.h"

#include <utility>

namespace vistrama_layout {

Node::~Node() {
  for (Node* child : children_) delete child;
}

const std::string& Node::GetStyle(std::string_view name, bool inherit,
                                  const std::string& def) const {
  // Most nodes set a few properties or none; comparing those names is cheaper
  // than hashing the one asked for, which inherited lookups do at every level.
  constexpr size_t kScanned = 4;
  if (properties_.size() <= kScanned) {
    for (const auto& [key, value] : properties_) {
      if (key == name) return value;
    }
  } else if (auto it = properties_.find(name); it != properties_.end()) {
    return it->second;
  }
  if (inherit && parent_) return parent_->GetStyle(name, true, def);
  return def;
}

bool Node::GetMediaSources(std::vector<MediaSource>* out) const { return false; }

void Node::Render(LayoutContext& context, const tesselo::TSRect& content_box) const {}

void Node::Prepare(std::set<const Node*>* keys) const {
  if (truncationSource_) keys->insert(truncationSource_);
  for (const Node* child : children_) child->Prepare(keys);
}

bool Node::IsTextContainer() const { return false; }

bool Node::HasStyle(std::string_view name) const { return properties_.contains(name); }

void Node::SetStyle(std::string name, std::string value) {
  properties_.insert_or_assign(std::move(name), std::move(value));
}

void Node::AddChild(Node* child) {
  if (!child || child->parent_ || child == this) return;
  child->parent_ = this;
  children_.push_back(child);
}

}  // namespace vistrama_layout
