/*
 * Stores style properties by name and carries out the shared work of the layout tree: owning
 * children, looking up styles and collecting keys. A node's lookup goes through Find to Position,
 * which scans the entries or asks the index, and an inherited lookup then repeats at the parent.
 * Whatever changes the entries must keep the index in step, since it stores positions and not
 * pointers.
 */
#include "core/layout/node.h"

#include <cstddef>
#include <utility>

namespace vistrama_layout {

StyleProperties::StyleProperties(std::initializer_list<value_type> entries) {
  for (const value_type& entry : entries) {
    // insert_or_assign alone would let a later duplicate win, so names already present are
    // skipped.
    if (!contains(entry.first)) insert_or_assign(entry.first, entry.second);
  }
}

StyleProperties::StyleProperties(const StyleProperties& other) : entries_(other.entries_) {
  // The map sits behind a unique_ptr and cannot be shared, so the copy builds its own.
  if (other.index_) BuildIndex();
}

StyleProperties& StyleProperties::operator=(const StyleProperties& other) {
  if (this != &other) {
    entries_ = other.entries_;
    index_.reset();
    if (other.index_) BuildIndex();
  }
  return *this;
}

StyleProperties::~StyleProperties() = default;

size_t StyleProperties::Position(std::string_view name) const {
  if (index_) {
    auto it = index_->find(name);
    // Both paths report a missing name as entries_.size(), which callers test before indexing.
    return it == index_->end() ? entries_.size() : it->second;
  }
  size_t i = 0;
  while (i < entries_.size() && entries_[i].first != name) ++i;
  return i;
}

const std::string* StyleProperties::Find(std::string_view name) const {
  const size_t i = Position(name);
  return i < entries_.size() ? &entries_[i].second : nullptr;
}

void StyleProperties::insert_or_assign(std::string name, std::string value) {
  const size_t i = Position(name);
  if (i < entries_.size()) {
    entries_[i].second = std::move(value);
    return;
  }
  // Runs before the append, while name is still intact and size() equals the position it will get.
  if (index_) index_->emplace(name, entries_.size());
  // Room for a typical node's few at once rather than growing one by one.
  if (entries_.empty()) entries_.reserve(4);
  entries_.emplace_back(std::move(name), std::move(value));
  // With kScanned at 16, the 17th entry triggers the first build.
  if (!index_ && entries_.size() > kScanned) BuildIndex();
}

size_t StyleProperties::erase(std::string_view name) {
  const size_t i = Position(name);
  if (i == entries_.size()) return 0;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  // Entries behind the erased one moved down by one, so their stored positions are stale.
  if (index_) BuildIndex();
  return 1;
}

void StyleProperties::BuildIndex() {
  index_ =
      std::make_unique<std::unordered_map<std::string, size_t, StyleNameHash, std::equal_to<>>>();
  index_->reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
}

bool operator==(const StyleProperties& a, const StyleProperties& b) {
  // With equal sizes and unique names, checking one direction is enough.
  if (a.size() != b.size()) return false;
  for (const auto& [name, value] : a) {
    const std::string* other = b.Find(name);
    if (!other || *other != value) return false;
  }
  return true;
}

Node::~Node() {
  for (Node* child : children_) delete child;
}

const std::string& Node::GetStyle(std::string_view name, bool inherit,
                                  const std::string& def) const {
  // An own value that is empty still counts as found and stops the climb.
  if (const std::string* value = properties_.Find(name)) return *value;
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
  // A refused child is not deleted here; it stays with whoever held it.
  if (!child || child->parent_ || child == this) return;
  child->parent_ = this;
  children_.push_back(child);
}

}  // namespace vistrama_layout
