#ifndef VISTRAMA_CORE_FOUNDATION_XSLT_LOADER_H_
#define VISTRAMA_CORE_FOUNDATION_XSLT_LOADER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/foundation/document_fetcher.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/string16.h"
#include "core/foundation/xsl_transform.h"

namespace tesselo {

// Fetches one style sheet per expanded URL, parses it on the style-sheet
// pool, merges the style sheets it includes at its top level, and compiles
// the result on first demand. Loaders are kept in a process-wide registry and
// never freed, so each style sheet is fetched and compiled at most once; one
// that failed stays failed.
class XsltLoader {
 public:
  class XsltListener {
   public:
    // Once, when loading finished with or without a style sheet; on a
    // style-sheet pool thread, or in AddListener when already loaded.
    virtual void OnXsltLoaded(XsltLoader* loader) = 0;

   protected:
    ~XsltListener() = default;
  };

  // Resolves "resource:" links and fills "$(sys.locale)" ("default" for file
  // URLs) and "$(sys.client-version)". Any thread.
  static string16 ExpandUrl(const string16& url);

  // The loader of the expanded URL, made (and its fetch posted to the main
  // thread) on first request. `including` is the loader whose style sheet
  // includes this one, or null; then the result is null when the include
  // would close a cycle. Any thread.
  static std::shared_ptr<XsltLoader> Get(const string16& url, XsltLoader* including = nullptr);
  // Get for a URL that ExpandUrl gave.
  static std::shared_ptr<XsltLoader> GetExpanded(const string16& expanded_url,
                                                 XsltLoader* including = nullptr);

  // Tests only: later Gets make new loaders and fetch again. The loaders made
  // so far are kept, never freed (work in flight may still reach them).
  static void ForgetAllForTesting();

  explicit XsltLoader(const string16& expanded_url);
  ~XsltLoader();
  XsltLoader(const XsltLoader&) = delete;
  XsltLoader& operator=(const XsltLoader&) = delete;

  // The listener is not owned and must outlive the loading. Any thread.
  void AddListener(XsltListener* listener);

  // The compiled style sheet, owned by the loader; null before loading
  // finished and for a style sheet that failed. Compiles once. Any thread.
  XslTransform* GetTransform();

  const string16& url() const { return url_; }
  bool IsLoaded();
  // The merged style sheet document, null until loaded or when it failed.
  DomDocumentPtr GetDocument();

 private:
  using Include = std::pair<std::shared_ptr<XsltLoader>, DomNodePtr>;

  // Main thread.
  void Start();
  void OnFetchDone(FetchResponse response);
  // Style-sheet pool.
  void ParseDom();
  void CompileXslt();
  // Under mutex_.
  void MergeIncludes();

  const string16 url_;
  std::unique_ptr<DocumentFetch> fetch_;  // main thread
  std::vector<uint8_t> body_;             // handed from the fetch to ParseDom

  // Registry mutex: loaders this one includes, for finding include cycles.
  std::vector<XsltLoader*> includeTargets_;

  std::mutex mutex_;  // guards the fields below
  std::vector<Include> includes_;
  std::vector<XsltLoader*> dependants_;
  DomDocumentPtr document_;
  std::unique_ptr<XslTransform> transform_;
  bool parsed_ = false;
  bool compiled_ = false;
  bool loaded_ = false;
  std::vector<XsltListener*> listeners_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_XSLT_LOADER_H_
