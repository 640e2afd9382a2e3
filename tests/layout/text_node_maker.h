// Makes the text nodes the layout tests build their trees from.
#ifndef VISTRAMA_TESTS_LAYOUT_TEXT_NODE_MAKER_H_
#define VISTRAMA_TESTS_LAYOUT_TEXT_NODE_MAKER_H_

#include <string>

#include "core/layout/text_nodes.h"

namespace vistrama_layout::testing_support {

// A new text node holding `text` (UTF-8); the tree it is added to owns it.
inline Text* NewText(const std::string& text) {
  auto* node = new Text;
  node->text_ = text;
  return node;
}

}  // namespace vistrama_layout::testing_support

#endif  // VISTRAMA_TESTS_LAYOUT_TEXT_NODE_MAKER_H_
