// The prepared form of a text root: styled runs over one UTF-8 flow text and
// the unbreakable segments of that text. Positions are byte offsets.
#ifndef VISTRAMA_CORE_LAYOUT_TEXT_RUN_H_
#define VISTRAMA_CORE_LAYOUT_TEXT_RUN_H_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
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

// The reading position in a flow's runs and segments. A plain value: a copy
// (a trial line, a measuring pass) reads on without disturbing the original.
// The runs and their segments must outlive it.
struct TextFlowCursor {
  // At the first run, not yet inside it, nothing pending or handed back.
  explicit TextFlowCursor(const std::vector<TextRun*>* runs);

  // The next event: the pending rest of a cut word, else the last segment
  // handed back, else the next segment of the current run, else that run's
  // end (segment null, start 0; once per run, markers included). False at
  // the end of the flow.
  bool Next(TextRun*& run_out, TextSegment*& segment_out, size_t& start_out);
  // Hands back a segment taken at start; it is read again before anything
  // else but a pending rest.
  void PushBack(TextSegment* piece, size_t start);
  // Anything left to read.
  bool HasMore() const { return run != runEnd || pending || !pushedBack.empty(); }

  const std::vector<TextRun*>* runs = nullptr;
  std::vector<TextRun*>::const_iterator run;
  std::vector<TextRun*>::const_iterator runEnd;
  bool inRun = false;  // segment and segmentEnd belong to *run
  std::vector<TextSegment>::iterator segment;
  std::vector<TextSegment>::iterator segmentEnd;
  // Segments a line had no room for, each with the byte offset it was taken
  // at; last in, first out.
  std::vector<std::pair<TextSegment*, size_t>> pushedBack;
  // The rest of a word cut inside: it goes on at pendingStart.
  TextSegment* pending = nullptr;
  size_t pendingStart = 0;
};

// Prepares a text root once: its runs_ (replacing any previous list), its
// flowText_ and its segments_, each segment also copied into its run. When the
// text cannot be segmented the runs stay without segments (they lay out as no
// text). Runs point into the tree, which must not change afterwards.
void BuildTextRuns(TextContainerNode& root);

// BuildTextRuns, leaving the segments to be cut by the first
// GetPreparedRuns: finding line breaks is most of the work, and text that is
// never measured need not pay for it.
void BuildTextRunsDeferringSegments(TextContainerNode& root);

// The runs of a text root with their segments, cut now if they were deferred;
// an empty list for null or a root never prepared. Any thread, also from two
// at once.
const std::vector<TextRun*>* GetPreparedRuns(const TextContainerNode* root);

// The walk of BuildTextRuns: appends node's text to flow_text and its runs
// (paragraph and break markers, text runs, a "Z" run per embedded node) to
// runs, then its text children's. link_actions are those of the nearest
// enclosing link, or null.
void CollectTextRuns(TextContainerNode& node, const std::vector<LayoutAction>* link_actions,
                     std::string& flow_text, std::vector<TextRun*>& runs);

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_TEXT_RUN_H_
