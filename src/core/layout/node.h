// The base of the layout node tree that a parsed layout document becomes.
//
// Ownership: a node owns its children (raw pointers, deleted with it); the
// root and the text roots are owned by their VsLayout. Every other pointer in
// the tree (parent, truncation source, a description's flow and neighbours, a
// text node's owner) is a link, not ownership.
//
// Threads: the parser builds a tree on whichever thread parses; afterwards
// the tree is only read, by one measuring worker and by the main thread, and
// needs no lock, except that a text root cuts its line-break segments on first
// use (GetPreparedRuns, under its own lock). Nodes have no signals.
#ifndef VISTRAMA_CORE_LAYOUT_NODE_H_
#define VISTRAMA_CORE_LAYOUT_NODE_H_

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/render/geometry.h"

namespace vistrama_layout {

class LayoutContext;
struct LayoutBounds;
struct LayoutMetrics;

// One playable or showable source of a Content node (or a button's image).
struct MediaSource {
  // kKindHtml only while the HTML media switch is on (SetHtmlMediaEnabled).
  enum Kind { kKindNone = 0, kKindImage = 1, kKindVideo = 2, kKindFlash = 3, kKindHtml = 4 };

  int kind = kKindNone;
  std::string url;      // resolved, UTF-8
  std::string referer;  // resolved, UTF-8; empty when none
  int width = -1;       // intrinsic size, -1 when not given
  int height = -1;
};

// Style property names are looked up without building a string per lookup.
struct StyleNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

// A node's own style properties, each name once. Most nodes hold a few or
// none, so they are kept in one vector and compared name by name: no hashing
// and no allocation per property. A node given many (a hostile style
// attribute) gets an index, so that adding stays linear overall.
class StyleProperties {
 public:
  using value_type = std::pair<std::string, std::string>;
  using const_iterator = std::vector<value_type>::const_iterator;

  StyleProperties() = default;
  // The first of repeated names counts, as for a map.
  StyleProperties(std::initializer_list<value_type> entries);
  StyleProperties(const StyleProperties& other);
  StyleProperties& operator=(const StyleProperties& other);
  StyleProperties(StyleProperties&&) noexcept = default;
  StyleProperties& operator=(StyleProperties&&) noexcept = default;
  ~StyleProperties();

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // The value of name, or null.
  const std::string* Find(std::string_view name) const;
  bool contains(std::string_view name) const { return Find(name) != nullptr; }
  void insert_or_assign(std::string name, std::string value);
  // The number removed (0 or 1).
  size_t erase(std::string_view name);

  // The same names with the same values, in any order.
  friend bool operator==(const StyleProperties& a, const StyleProperties& b);

 private:
  // Past this many properties, names are looked up through index_.
  static constexpr size_t kScanned = 16;

  size_t Position(std::string_view name) const;
  void BuildIndex();

  std::vector<value_type> entries_;
  // Name to position in entries_; only past kScanned.
  std::unique_ptr<std::unordered_map<std::string, size_t, StyleNameHash, std::equal_to<>>> index_;
};

class Node {
 public:
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Deletes every child.
  virtual ~Node();

  // The node's own value of the property; otherwise, with inherit, the
  // parent's lookup; otherwise def. The result refers into the tree or to def,
  // so def must outlive its use: pass a named string (kEmptyStyleValue,
  // kDefaultValueToken), never a temporary.
  virtual const std::string& GetStyle(std::string_view name, bool inherit,
                                      const std::string& def) const;
  const std::string& GetStyle(std::string_view name, bool inherit,
                              std::string&& def) const = delete;

  // Fills out with the node's media sources and returns true; false, out
  // untouched, for nodes without media.
  virtual bool GetMediaSources(std::vector<MediaSource>* out) const;

  // Measures and places the node's content in bounds (absolute layout
  // coordinates), reporting into metrics; called by the measure pass.
  virtual void Layout(LayoutContext& context, const LayoutBounds& bounds,
                      LayoutMetrics& metrics) const = 0;

  // Draws the node's own content into content_box (absolute layout
  // coordinates) through the context's render context. Does nothing here.
  virtual void Render(LayoutContext& context, const tesselo::TSRect& content_box) const;

  // Adds the keys that tie this subtree to its siblings: the own truncation
  // source when set, then the keys of every child in order.
  virtual void Prepare(std::set<const Node*>* keys) const;

  virtual bool IsTextContainer() const;

  // Whether the node's own properties hold name.
  bool HasStyle(std::string_view name) const;
  // Stores or replaces the node's own value.
  void SetStyle(std::string name, std::string value);

  // Takes ownership of child and appends it. Null is ignored, and so is a
  // child that already has a parent (or is this node): owning it twice would
  // delete it twice.
  void AddChild(Node* child);

  std::string id_;  // the element's @id, UTF-8; empty when absent
  StyleProperties properties_;
  int flex_ = 0;
  Node* parent_ = nullptr;       // null for the root, text roots and unattached nodes
  std::vector<Node*> children_;  // owned, document order
  // Set on a node shown only when a description is truncated (to the subtree
  // that holds the description), and on that subtree itself (to itself).
  Node* truncationSource_ = nullptr;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_NODE_H_
