// Full-match regular expressions over UTF-16 text.
//
// Patterns, texts and formats are converted to UTF-8 and matched byte by byte
// with the ECMAScript syntax, case-sensitive. Text that is not well-formed
// UTF-16 is matched as the empty text; captured bytes that are not well-formed
// UTF-8 come back as empty text.
//
// Patterns may come from servers and web pages, so nothing here throws or ends
// the process: a pattern that does not compile is kept as an invalid
// expression that never matches, and a failure while matching counts as no
// match. The underlying matcher recurses once per character for each element
// of a quantified group; every compile and match is checked against a
// worst-case stack estimate and, when the calling thread's stack is too small,
// runs on one shared thread with a large stack. Input beyond the limits below
// simply does not match. The work of one call is bounded too, in proportion
// to (text bytes + 1) x (pattern bytes + 1): a pattern that backtracks without
// end, such as "(a|aa)*b" on a few dozen characters, stops at the bound and
// counts as no match (RegexWorkLimitHits counts such calls).
//
// Any thread; one Regex or RegexMatch is used by one thread at a time.
#ifndef VISTRAMA_CORE_FOUNDATION_REGEX_H_
#define VISTRAMA_CORE_FOUNDATION_REGEX_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/foundation/string16.h"

namespace tesselo {

// Patterns longer than this many UTF-8 bytes are invalid.
inline constexpr size_t kMaxRegexPatternLength = 4096;

// Texts longer than this many UTF-8 bytes never match, and Replace returns
// them unchanged.
inline constexpr size_t kMaxRegexTextLength = 64 * 1024;

// A shorter text is treated the same way when (text bytes + 1) times
// (pattern bytes + 1) exceeds this: the most a quantified group can recurse
// through within the matcher's largest stack.
inline constexpr size_t kMaxRegexTextTimesPattern = 384 * 1024;

// How many calls of Match, Matches and Replace (in the whole process) were
// stopped by the work bound and so answered no match. Any thread.
uint64_t RegexWorkLimitHits();

// The text and capture groups of the last Regex::Match.
class RegexMatch {
 public:
  RegexMatch();
  ~RegexMatch();
  RegexMatch(const RegexMatch&) = delete;
  RegexMatch& operator=(const RegexMatch&) = delete;

  // Groups recorded by the last successful Match, counting group 0 (the whole
  // match); 0 after a failed one.
  size_t GetGroupCount() const;

  // For 1 <= index < GetGroupCount(), when that group took part in the match:
  // *out is its text and the result is true. Otherwise (group 0 included)
  // *out is emptied and the result is false.
  bool GetGroup(int index, string16* out) const;

 private:
  friend class Regex;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Regex {
 public:
  // Compiles `pattern`; see IsValid for the outcome.
  explicit Regex(const string16& pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // False when the pattern did not compile, was too long, or uses a construct
  // the library cannot parse or run safely: comments "(?#...)", free-spacing
  // mode "(?x)", recursion "(?R)" and rules "(?$name)", an empty quotation
  // "\Q\E", a back-reference to a group it lacks, a repeat count of ten
  // digits. An invalid expression matches nothing.
  bool IsValid() const;

  // True when the pattern matches the whole text.
  bool Matches(const string16& text) const;

  // As Matches; `match` (owned by the caller, may be null) receives the text
  // and the capture groups, or no groups when there is no match.
  bool Match(const string16& text, RegexMatch* match) const;

  // Every non-overlapping match, scanning from the left, replaced by `format`
  // ("$1" inserts group 1, "$&" the whole match, "$$" a dollar sign). Text
  // between matches is kept. When nothing can be matched (invalid pattern,
  // text too long, failure while matching) the text comes back unchanged.
  string16 Replace(const string16& text, const string16& format) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_REGEX_H_
