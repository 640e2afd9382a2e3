#include "core/foundation/xsl_transform_posix.h"

#include <libxml/globals.h>
#include <libxml/hash.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "core/foundation/dom_node_posix.h"
#include "core/foundation/utf.h"

namespace tesselo {

const char16 kLayoutNamespaceUri[] = u"http://schemas.vistrama.com/layout/2008";

namespace {

constexpr char16 kXslNamespace[] = u"http://www.w3.org/1999/XSL/Transform";

void IgnoreXsltError(void*, const char*, ...) {}

// libxslt never loads a document on behalf of a style sheet: includes are
// merged by the loader beforehand, and document() has nothing to reach.
xmlDocPtr RefuseLoad(const xmlChar*, xmlDictPtr, int, void*, xsltLoadType) { return nullptr; }

// Forbids every file and network access, for compilation and for runs.
xsltSecurityPrefsPtr SecurityPrefs() {
  static xsltSecurityPrefsPtr prefs = [] {
    xsltSetGenericErrorFunc(nullptr, IgnoreXsltError);
    xsltSetLoaderFunc(RefuseLoad);
    xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetDefaultSecurityPrefs(p);
    return p;
  }();
  return prefs;
}

// The bounds of the run on this thread. libxml2 calls the thread's node hook
// for every node it makes, which here counts them and looks at the clock.
struct RunBounds {
  xsltTransformContextPtr context;
  std::chrono::steady_clock::time_point deadline;
  long nodes = 0;
  bool passed = false;
};
thread_local RunBounds* t_run = nullptr;

std::atomic<double> g_max_seconds{XslTransform::kMaxSeconds};

void CountNode(xmlNodePtr) {
  RunBounds* run = t_run;
  if (!run || run->passed) return;
  ++run->nodes;
  if (run->nodes > XslTransform::kMaxNodes ||
      (run->nodes % 1024 == 0 && std::chrono::steady_clock::now() > run->deadline)) {
    run->passed = true;
    run->context->state = XSLT_STATE_STOPPED;  // checked between instructions
  }
}

}  // namespace

void XslTransform::SetMaxSecondsForTesting(double seconds) {
  g_max_seconds.store(seconds > 0 ? seconds : kMaxSeconds);
}

std::unique_ptr<XslTransform> XslTransform::Create(const DomDocumentPtr& stylesheet) {
  return std::make_unique<XslTransformPosix>(stylesheet);
}

XslTransformPosix::XslTransformPosix(const DomDocumentPtr& stylesheet) {
  auto* posix = dynamic_cast<DomDocumentPosix*>(stylesheet.get());
  if (!posix || !posix->doc()) return;
  xsltSecurityPrefsPtr prefs = SecurityPrefs();
  (void)prefs;
  xmlDocPtr copy = xmlCopyDoc(posix->doc(), 1);
  if (!copy) return;
  copy->_private = nullptr;
  for (xmlNodePtr top = copy->children; top; top = top->next) {
    // The copy is libxslt's; no wrapper may point into it.
    std::vector<xmlNodePtr> stack{top};
    while (!stack.empty()) {
      xmlNodePtr node = stack.back();
      stack.pop_back();
      node->_private = nullptr;
      if (node->type == XML_ENTITY_REF_NODE) continue;
      if (node->type == XML_ELEMENT_NODE) {
        for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) attr->_private = nullptr;
      }
      for (xmlNodePtr child = node->children; child; child = child->next) stack.push_back(child);
    }
  }
  stylesheet_ = xsltParseStylesheetDoc(copy);
  if (!stylesheet_) {
    xmlFreeDoc(copy);
    return;
  }
  DomNodePtr root = stylesheet->GetDocumentElement();
  if (!root) return;
  layoutPrefix_ = root->LookupPrefix(kLayoutNamespaceUri);
  for (DomNodePtr child = root->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    if (child->GetNamespaceUri() != kXslNamespace || child->GetLocalName() != u"param") continue;
    string16 prefix, local;
    SplitQualifiedName(child->GetAttribute(u"name"), &prefix, &local);
    if (prefix == layoutPrefix_) parameterNames_.push_back(local);
  }
}

XslTransformPosix::~XslTransformPosix() {
  if (stylesheet_) xsltFreeStylesheet(stylesheet_);
}

void XslTransformPosix::GetParameterNames(std::vector<string16>* names) {
  *names = parameterNames_;
}

DomDocumentPtr XslTransformPosix::Transform(const DomDocumentPtr& input,
                                            const XslParameters& parameters) {
  auto* posix = dynamic_cast<DomDocumentPosix*>(input.get());
  if (!stylesheet_ || !posix || !posix->doc()) return nullptr;
  // Names are qualified with the style sheet's own prefix for the layout
  // namespace; without one the parameters are the unprefixed ones.
  std::vector<std::string> strings;
  strings.reserve(parameters.size() * 2);
  for (const auto& [name, value] : parameters) {
    std::string utf8_name = Utf16ToUtf8(name);
    if (utf8_name.empty()) continue;
    if (!layoutPrefix_.empty()) utf8_name = Utf16ToUtf8(layoutPrefix_) + ":" + utf8_name;
    strings.push_back(utf8_name);
    strings.push_back(Utf16ToUtf8(value));
  }
  std::vector<const char*> list;
  for (const std::string& text : strings) list.push_back(text.c_str());
  list.push_back(nullptr);

  xmlDocPtr output = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    xsltTransformContextPtr context = xsltNewTransformContext(stylesheet_, posix->doc());
    if (!context) return nullptr;
    xsltSetCtxtSecurityPrefs(SecurityPrefs(), context);
    if (!context->globalVars) context->globalVars = xmlHashCreate(20);
    xsltQuoteUserParams(context, list.data());
    context->opLimit = kMaxInstructions;
    if (context->xpathCtxt) {
      context->xpathCtxt->opLimit = kMaxXPathSteps;
      context->xpathCtxt->opCount = 0;
    }
    RunBounds run{context, std::chrono::steady_clock::now() +
                               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(g_max_seconds.load()))};
    t_run = &run;
    // libxml2 keeps the node hook per thread, but xmlRegisterNodeDefault sets
    // only the one of the thread that first used libxml2 (often a worker that
    // has ended): the hook is set in this thread's own slot, which node
    // creation here reads. The call once turns node hooks on at all.
    static std::once_flag hooks_on;
    std::call_once(hooks_on, [] { xmlRegisterNodeDefault(xmlRegisterNodeDefault(nullptr)); });
    xmlRegisterNodeFunc& hook = xmlRegisterNodeDefaultValue;
    const xmlRegisterNodeFunc previous = hook;
    hook = CountNode;
    output = xsltApplyStylesheetUser(stylesheet_, posix->doc(), nullptr, nullptr, nullptr, context);
    hook = previous;
    t_run = nullptr;
    // A run stopped part-way may still hand back what it made so far.
    if (run.passed || context->state != XSLT_STATE_OK) {
      xmlFreeDoc(output);
      output = nullptr;
    }
    xsltFreeTransformContext(context);
  }
  return AdoptNewDocument(output);
}

}  // namespace tesselo
