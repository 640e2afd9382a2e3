// A parsed layout document: the node tree and the flags its root declares.
#ifndef VISTRAMA_CORE_LAYOUT_VS_LAYOUT_H_
#define VISTRAMA_CORE_LAYOUT_VS_LAYOUT_H_

#include <string>
#include <vector>

namespace vistrama_layout {

class Node;
class TextContainerNode;

enum WindowFrameStyle {
  kWindowFrameNone = 0,
  kWindowFrameAuto = 1,
  kWindowFrameGlow = 2,
  kWindowFrameShadow = 3,
};

// Always held by a shared pointer. Written only by the parser; afterwards
// read by a measuring worker and the main thread without locks.
class VsLayout {
 public:
  VsLayout() = default;
  VsLayout(const VsLayout&) = delete;
  VsLayout& operator=(const VsLayout&) = delete;

  // Deletes the text roots, then the root with its subtree.
  ~VsLayout();

  Node* root = nullptr;                       // owned
  std::vector<TextContainerNode*> textRoots;  // owned, in parse order
  bool interactive = false;
  bool openFlashLinksInNewTab = true;
  std::string logId;
  int windowFrameStyle = kWindowFrameAuto;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_VS_LAYOUT_H_
