#ifndef VISTRAMA_CORE_FOUNDATION_XSL_TRANSFORM_H_
#define VISTRAMA_CORE_FOUNDATION_XSL_TRANSFORM_H_

#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/string16.h"

namespace tesselo {

// The namespace of the layout language's own elements and attributes; style
// sheets name their parameters with the prefix they bind to it.
extern const char16 kLayoutNamespaceUri[];

using XslParameters = std::vector<std::pair<string16, string16>>;

// One compiled XSL style sheet. Style sheets come from remote hosts, so a
// transform reads and writes no file and no network resource, and its work is
// bounded: a run is stopped, and gives null, once it has made more than
// kMaxNodes nodes (output and intermediate trees together), run for more than
// kMaxSeconds, executed more than kMaxInstructions instructions or evaluated
// more than kMaxXPathSteps XPath steps.
class XslTransform {
 public:
  static constexpr long kMaxNodes = 200000;
  static constexpr double kMaxSeconds = 3.0;
  static constexpr unsigned long kMaxInstructions = 300000;
  static constexpr unsigned long kMaxXPathSteps = 1000000;

  // Compiles a private copy of `stylesheet`. Never null: a style sheet that
  // does not compile gives a transform whose Transform yields null. Any thread.
  static std::unique_ptr<XslTransform> Create(const DomDocumentPtr& stylesheet);

  // Tests only: the time bound of the runs that start from now on (0 restores
  // kMaxSeconds). The other bounds stay: a test of a large but bounded run
  // must not fail because a loaded machine is slow. Any thread.
  static void SetMaxSecondsForTesting(double seconds);

  virtual ~XslTransform() = default;

  // Replaces `names` with the local names of the top-level parameters that
  // the style sheet puts in the layout namespace (the unprefixed ones when it
  // binds no prefix to it).
  virtual void GetParameterNames(std::vector<string16>* names) = 0;
  // Applies the style sheet to `input`. Each parameter is a (local name,
  // value) pair; values arrive as literal strings, never evaluated. Null when
  // nothing was produced or a bound above was passed. Any thread; runs on one
  // transform follow each other.
  virtual DomDocumentPtr Transform(const DomDocumentPtr& input,
                                   const XslParameters& parameters) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_XSL_TRANSFORM_H_
