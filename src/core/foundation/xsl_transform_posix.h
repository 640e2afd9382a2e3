#ifndef VISTRAMA_CORE_FOUNDATION_XSL_TRANSFORM_POSIX_H_
#define VISTRAMA_CORE_FOUNDATION_XSL_TRANSFORM_POSIX_H_

#include <mutex>
#include <vector>

#include "core/foundation/xsl_transform.h"

struct _xsltStylesheet;

namespace tesselo {

// XslTransform over libxslt. The compiled style sheet owns its copy of the
// document; the mutex makes runs on it follow one another.
class XslTransformPosix : public XslTransform {
 public:
  explicit XslTransformPosix(const DomDocumentPtr& stylesheet);
  ~XslTransformPosix() override;

  void GetParameterNames(std::vector<string16>* names) override;
  DomDocumentPtr Transform(const DomDocumentPtr& input, const XslParameters& parameters) override;

 private:
  _xsltStylesheet* stylesheet_ = nullptr;
  string16 layoutPrefix_;
  std::vector<string16> parameterNames_;
  std::mutex mutex_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_XSL_TRANSFORM_POSIX_H_
