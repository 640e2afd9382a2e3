// The element layers drawn from one shown layout, and how they are placed as
// a whole while two layouts cross-fade.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_ELEMENT_GROUP_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_ELEMENT_GROUP_H_

#include <memory>
#include <vector>

namespace vistrama_layout {
class VsLayout;
}  // namespace vistrama_layout

namespace tesselo {

class VsLayoutElement;

// A plain record owned by the layout layer, one per layout shown. Every
// member multiplies its opacity by `opacity` and maps its frame through the
// offsets, `scale` and (unless reused) the stretch factors, all in the layout
// layer's units. Members are not owned. Main thread only.
struct ElementGroup {
  ElementGroup() = default;
  // Members still in the group forget it.
  ~ElementGroup();
  ElementGroup(const ElementGroup&) = delete;
  ElementGroup& operator=(const ElementGroup&) = delete;

  // Takes the element from its old group first; nothing when it is already a
  // member of this one.
  void Add(VsLayoutElement* element);
  // Clears the element's group and erases its first occurrence, keeping the
  // order of the rest.
  void Remove(VsLayoutElement* element);

  float opacity = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float scale = 1.0f;
  float stretchX = 1.0f;
  float stretchY = 1.0f;
  // In the order they joined.
  std::vector<VsLayoutElement*> members;
  // Keeps the action vectors that the members' buttons and links point to.
  std::shared_ptr<vistrama_layout::VsLayout> layout;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_ELEMENT_GROUP_H_
