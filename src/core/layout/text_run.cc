#include "core/layout/text_run.h"

#include <mutex>

#include "core/layout/line_breaks.h"
#include "core/layout/style.h"
#include "core/layout/text_nodes.h"

namespace vistrama_layout {

void TextRunListDeleter::operator()(std::vector<TextRun*>* runs) const {
  for (TextRun* run : *runs) delete run;
  delete runs;
}

TextFlowCursor::TextFlowCursor(const std::vector<TextRun*>* runs)
    : runs(runs), run(runs->begin()), runEnd(runs->end()) {}

bool TextFlowCursor::Next(TextRun*& run_out, TextSegment*& segment_out, size_t& start_out) {
  if (pending) {
    segment_out = pending;
    run_out = pending->run;
    start_out = pendingStart;
    pending = nullptr;
    return true;
  }
  if (!pushedBack.empty()) {
    segment_out = pushedBack.back().first;
    run_out = segment_out->run;
    start_out = pushedBack.back().second;
    pushedBack.pop_back();
    return true;
  }
  if (run == runEnd) return false;
  if (!inRun) {
    segment = (*run)->segments_.begin();
    segmentEnd = (*run)->segments_.end();
    inRun = true;
  }
  run_out = *run;
  if (segment != segmentEnd) {
    segment_out = &*segment;
    start_out = segment->start;
    ++segment;
    return true;
  }
  segment_out = nullptr;
  start_out = 0;
  inRun = false;
  ++run;
  return true;
}

void TextFlowCursor::PushBack(TextSegment* piece, size_t start) {
  pushedBack.emplace_back(piece, start);
}

namespace {

TextRun* NewRun(TextContainerNode& node, const tesselo::FontSpec& spec,
                std::vector<TextRun*>& runs) {
  auto* run = new TextRun;
  run->node_ = &node;
  run->fontSpec_ = std::make_unique<tesselo::FontSpec>(spec);
  runs.push_back(run);
  return run;
}

bool IsMarker(const TextRun& run) { return run.paragraphStart_ || run.breakAfter_; }

// CollectTextRuns with the font of node's parent, or null at the top: a node
// without properties of its own and without an owner to ask inherits every
// font property from its parent, so it shares the parent's font rather than
// reading the same lookups again.
void CollectRuns(TextContainerNode& node, const std::vector<LayoutAction>* link_actions,
                 const tesselo::FontSpec* parent_spec, std::string& flow_text,
                 std::vector<TextRun*>& runs) {
  tesselo::FontSpec own_spec;
  const tesselo::FontSpec* spec = parent_spec;
  if (!spec || !node.properties_.empty() || node.owner_) {
    GetFontSpec(node, &own_spec);
    spec = &own_spec;
  }
  if (const std::vector<LayoutAction>* own = node.GetLinkActions()) link_actions = own;
  if (node.BreaksBefore()) NewRun(node, *spec, runs)->paragraphStart_ = true;
  const std::string* text = node.GetText();
  if (text && !text->empty()) {
    TextRun* run = NewRun(node, *spec, runs);
    run->start_ = flow_text.size();
    flow_text += *text;
    run->end_ = flow_text.size();
    run->flowText_ = &flow_text;
    run->linkActions_ = link_actions;
  }
  if (node.GetEmbeddedNode()) {
    TextRun* run = NewRun(node, *spec, runs);
    run->start_ = flow_text.size();
    // A letter, so an element written against a word breaks with it.
    flow_text += 'Z';
    run->end_ = flow_text.size();
    run->flowText_ = &flow_text;
  }
  for (Node* child : node.children_) {
    if (child->IsTextContainer()) {
      CollectRuns(static_cast<TextContainerNode&>(*child), link_actions, spec, flow_text, runs);
    }
  }
  if (node.BreaksAfter()) NewRun(node, *spec, runs)->breakAfter_ = true;
}

}  // namespace

void CollectTextRuns(TextContainerNode& node, const std::vector<LayoutAction>* link_actions,
                     std::string& flow_text, std::vector<TextRun*>& runs) {
  CollectRuns(node, link_actions, nullptr, flow_text, runs);
}

namespace {

// Cuts the flow text of root into segments and hands each to its run.
void CutSegments(TextContainerNode& root) {
  std::vector<TextRun*>& runs = *root.runs_;
  if (!SplitAtLineBreaks(root.flowText_, &root.segments_)) return;

  // Both lists are in text order: each segment goes to the run that holds
  // it, and one that crosses a run's end is cut there, its first part joined
  // to the rest.
  auto run = runs.begin();
  for (TextSegment& whole : root.segments_) {
    TextSegment segment = whole;
    while (true) {
      while (run != runs.end() && (IsMarker(**run) || (*run)->end_ <= segment.start)) ++run;
      if (run == runs.end()) return;
      // The flow's own segment names the run it starts in.
      if (!whole.run) whole.run = *run;
      segment.run = *run;
      if (segment.end <= (*run)->end_) {
        (*run)->segments_.push_back(segment);
        break;
      }
      TextSegment first = segment;
      first.end = (*run)->end_;
      first.joinsNext = true;
      (*run)->segments_.push_back(first);
      segment.start = (*run)->end_;
      segment.joinsNext = false;
      segment.run = nullptr;
    }
  }
}

void CollectRootRuns(TextContainerNode& root) {
  root.runs_.reset(new std::vector<TextRun*>);
  root.flowText_.clear();
  root.segments_.clear();
  root.segmentsPending_.store(false);
  CollectTextRuns(root, nullptr, root.flowText_, *root.runs_);
}

}  // namespace

void BuildTextRuns(TextContainerNode& root) {
  CollectRootRuns(root);
  CutSegments(root);
}

void BuildTextRunsDeferringSegments(TextContainerNode& root) {
  CollectRootRuns(root);
  root.segmentsPending_.store(true);
}

const std::vector<TextRun*>* GetPreparedRuns(const TextContainerNode* root) {
  // Kept for the process: a worker may still measure at exit.
  static const std::vector<TextRun*>* const kNoRuns = new std::vector<TextRun*>;
  if (!root || !root->runs_) return kNoRuns;
  if (root->segmentsPending_.load(std::memory_order_acquire)) {
    // Rare (once per root) and short: one lock for all roots.
    static std::mutex* const mutex = new std::mutex;
    std::lock_guard<std::mutex> lock(*mutex);
    if (root->segmentsPending_.load(std::memory_order_relaxed)) {
      // Completes the root's preparation; readers see the tree as unchanged.
      auto& prepared = const_cast<TextContainerNode&>(*root);
      CutSegments(prepared);
      prepared.segmentsPending_.store(false, std::memory_order_release);
    }
  }
  return root->runs_.get();
}

}  // namespace vistrama_layout
