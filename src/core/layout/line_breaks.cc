#include "core/layout/line_breaks.h"

#include "core/foundation/text_break_locator.h"
#include "core/foundation/utf_lossy.h"

namespace vistrama_layout {
namespace {

// The C locale's space class: the same whatever the thread's locale.
bool IsCSpace(tesselo::char16 unit) { return unit == ' ' || (unit >= '\t' && unit <= '\r'); }

}  // namespace

bool SplitAtLineBreaks(const std::string& text, std::vector<TextSegment>* out) {
  tesselo::TextBreakLocator* locator = tesselo::TextBreakLocator::Get();
  if (!locator) return false;
  // Malformed UTF-8 becomes U+FFFD; the offsets still name the bytes given.
  std::vector<size_t> offsets;
  const tesselo::string16 units = tesselo::Utf8ToUtf16Lossy(text.data(), text.size(), &offsets);
  std::unique_ptr<tesselo::LineBreakIterator> breaks = locator->CreateLineBreaks(units);
  if (!breaks) return false;
  auto append = [&](bool is_space, size_t from, size_t to) {
    TextSegment segment;
    segment.isSpace = is_space;
    segment.text = &text;
    segment.start = offsets[from];
    segment.end = offsets[to];
    out->push_back(segment);
  };
  bool after_space = false;
  size_t position = 0;
  while (position < units.size()) {
    size_t next = 0;
    // A position that does not move forwards would walk for ever.
    if (!breaks->Next(&next) || next <= position || next > units.size()) return false;
    size_t word_end = next;
    while (word_end > position && IsCSpace(units[word_end - 1])) --word_end;
    if (word_end > position) {
      append(false, position, word_end);
      after_space = false;
    }
    if (word_end < next) {
      if (!after_space) append(true, word_end, next);
      after_space = true;
    }
    position = next;
  }
  return true;
}

}  // namespace vistrama_layout
