// Turns one content item into parsed layouts: the item's XML (with its
// display state and a copy of its feed's vs:feedData) goes through the
// item's layout style sheet, and every xul:window of the output is parsed,
// keyed by its id. When the wanted layouts do not come out, the remote
// default style sheet and then the one among the engine's resources are
// tried.
#ifndef VISTRAMA_CORE_LAYOUT_CREATE_LAYOUT_REQUEST_H_
#define VISTRAMA_CORE_LAYOUT_CREATE_LAYOUT_REQUEST_H_

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/feeds/content_item.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/string16.h"
#include "core/foundation/xsl_transform.h"
#include "core/foundation/xslt_loader.h"
#include "core/layout/layout_request.h"
#include "core/layout/vs_layout.h"

namespace vistrama_layout {

// The default style sheet on the vendor's script host: "https://", the first
// vendor host of the build, "/layout/default.xslt"; empty when the build
// names no vendor host. Any thread.
tesselo::string16 GetDefaultStyleSheetUrl();
// Tests only: the URL GetDefaultStyleSheetUrl gives from now on (empty: the
// build's again). Main thread.
void SetDefaultStyleSheetUrlForTesting(const tesselo::string16& url);

// An item's text parsed as a request parses it: blanks kept, CDATA as text,
// `base_url` the document's URL. Null when it is not XML. Its UTF-8 form goes
// through a buffer each thread keeps, so that a request allocates none. Any
// thread.
tesselo::DomDocumentPtr ParseItemText(const tesselo::string16& text,
                                      const tesselo::string16& base_url);

// The default style sheet among the engine's resources.
extern const tesselo::char16 kLocalDefaultStyleSheetUrl[];  // "resource:/default.xslt"

// Owner's use: new, set_listener, Start, read layouts() and used_parameters()
// in the callback, Release. Main thread, except where noted.
class CreateLayoutRequest : public LayoutRequest, public tesselo::XsltLoader::XsltListener {
 public:
  // Window id to parsed layout; the empty id is the main layout.
  using LayoutMap = std::map<tesselo::string16, std::shared_ptr<VsLayout>>;

  CreateLayoutRequest() = default;

  // Called once. `state` indexes kLayoutStateNames (others count as 0). With
  // `require_chrome_layouts` the result must hold "background", "foreground"
  // and "nav-bar". May complete (and call the listener) before returning.
  void Start(const tesselo::ContentItemPtr& item, int state, bool require_chrome_layouts);

  // The first layout parsed for each id, over every pass.
  const LayoutMap& layouts() const { return layouts_; }
  // Every style-sheet parameter met in any pass, once, in the order first
  // met: the properties the layouts depend on.
  const std::vector<tesselo::string16>& used_parameters() const { return usedParameters_; }

  // Decides about a fallback style sheet before telling the listener.
  void Complete() override;
  // The style sheet of the current pass is ready or failed. A style-sheet
  // pool thread, or the main thread inside Start or Complete.
  void OnXsltLoaded(tesselo::XsltLoader* loader) override;

 protected:
  ~CreateLayoutRequest() override;

 private:
  // Main thread.
  // Also gives the URL expanded, for the loader.
  bool AcceptsStyleSheet(const tesselo::string16& url, tesselo::string16* expanded_url) const;
  void PrepareParameters();
  bool ResolveParameter(const tesselo::string16& name, tesselo::string16* value) const;
  bool IsLayoutMissing() const;
  // Style-sheet pool.
  void RunTransform();
  void TransformItem(const tesselo::string16& text);
  tesselo::DomDocumentPtr BuildInput(const tesselo::string16& text) const;
  void CollectLayouts(const tesselo::DomNodePtr& element);

  tesselo::ContentItemPtr item_;
  tesselo::string16 xml_;
  // A deep copy of the feed's vs:feedData, moved into a document of its own;
  // each pass works on a copy of it.
  tesselo::DomNodePtr feedData_;
  int state_ = 0;
  bool requireChromeLayouts_ = false;
  LayoutMap layouts_;
  std::vector<tesselo::string16> usedParameters_;
  std::shared_ptr<tesselo::XsltLoader> loader_;
  tesselo::XslParameters parameters_;
  // The item's base URL, copied on the main thread for the workers.
  tesselo::string16 baseUrl_;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_CREATE_LAYOUT_REQUEST_H_
