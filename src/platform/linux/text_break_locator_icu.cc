#include "platform/linux/text_break_locator_icu.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

namespace tesselo {
namespace {

// Making a line iterator loads and checks ICU's rule data, which costs more
// than walking a paragraph; so each thread keeps one idle iterator to reuse.
thread_local std::unique_ptr<icu::BreakIterator> t_idle_iterator;

std::unique_ptr<icu::BreakIterator> TakeIterator() {
  if (t_idle_iterator) return std::move(t_idle_iterator);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return nullptr;
  return iterator;
}

class LineBreakIteratorIcu : public LineBreakIterator {
 public:
  LineBreakIteratorIcu(std::unique_ptr<icu::BreakIterator> iterator, UText* text)
      : iterator_(std::move(iterator)), text_(text) {}
  ~LineBreakIteratorIcu() override {
    // Detach the caller's text before the iterator goes back for reuse.
    iterator_->setText(icu::UnicodeString());
    if (!t_idle_iterator) t_idle_iterator = std::move(iterator_);
    iterator_.reset();
    utext_close(text_);
  }

  bool Next(size_t* position) override {
    const int32_t next = iterator_->next();
    if (next == icu::BreakIterator::DONE || next < 0) return false;
    *position = static_cast<size_t>(next);
    return true;
  }

 private:
  std::unique_ptr<icu::BreakIterator> iterator_;
  UText* text_;
};

}  // namespace

std::unique_ptr<LineBreakIterator> TextBreakLocatorIcu::CreateLineBreaks(const string16& text) {
  // ICU counts in int32_t.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  std::unique_ptr<icu::BreakIterator> iterator = TakeIterator();
  if (!iterator) return nullptr;
  // A UText over the caller's units: no copy of the text.
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.data()),
                                  static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) {
    utext_close(utext);
    return nullptr;
  }
  iterator->setText(utext, status);
  if (U_FAILURE(status)) {
    utext_close(utext);
    return nullptr;
  }
  return std::make_unique<LineBreakIteratorIcu>(std::move(iterator), utext);
}

}  // namespace tesselo
