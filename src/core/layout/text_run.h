// The prepared form of a text root: styled runs over one UTF-8 flow text and
// the unbreakable segments of that text. Positions are byte offsets.
#ifndef VISTRAMA_CORE_LAYOUT_TEXT_RUN_H_
#define VISTRAMA_CORE_LAYOUT_TEXT_RUN_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/layout/layout_action.h"
#include "core/render/font_spec.h"

namespace vistrama_layout {

class TextContainerNode;
class TextRun;

// One unbreakable piece of a flow's text.
struct TextSegment {
  bool isSpace = false;
  // Cut at a run boundary inside a word: no break between it and the next.
  bool joinsNext = false;
  const std::string* text = nullptr;  // the flow's whole text
  size_t start = 0;
  size_t end = 0;
  TextRun* run = nullptr;  // the run it belongs to, once assigned
};

// One stretch of the flow with one style, or a paragraph-start or break
// marker (no text, no segments).
class TextRun {
 public:
  virtual ~TextRun() = default;

  TextContainerNode* node_ = nullptr;  // the node that produced the run
  std::unique_ptr<tesselo::FontSpec> fontSpec_;
  bool paragraphStart_ = false;
  bool breakAfter_ = false;
  // The actions of the nearest enclosing link, or null; owned by the link.
  const std::vector<LayoutAction>* linkActions_ = nullptr;
  size_t start_ = 0;
  size_t end_ = 0;
  const std::string* flowText_ = nullptr;  // null on markers
  std::vector<TextSegment> segments_;      // copies of the flow's segments in the run
};

// A text root's runs; deleting (or replacing) the list deletes the runs.
struct TextRunListDeleter {
  void operator()(std::vector<TextRun*>* runs) const;
};
using TextRunList = std::unique_ptr<std::vector<TextRun*>, TextRunListDeleter>;

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_TEXT_RUN_H_
