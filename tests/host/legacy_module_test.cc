/*
 * Checks a browser module built from three components: its record, its registration, how it finds
 * the page whose script is calling, and how it runs script inside that page. Small fakes of the
 * browser's interfaces record what they are given, and the fixture puts the script stack and the
 * security manager into an XpcHost as services. The code under test starts from the top of that
 * stack: JS context, private data, script context, global window, then document and principal. A
 * test therefore pushes a page before it expects a caller to be found. Hooks, evaluator and call
 * script are process-wide settings, so tests that set them put them back.
 */
#include "host/gecko-legacy/legacy_module.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/host_generation.h"
#include "core/foundation/in_memory_variant.h"
#include "core/foundation/utf.h"
#include "core/foundation/variant.h"
#include "core/render/gpu_effect.h"
#include "host/browserhost/xpc_dom_host.h"
#include "host/browserhost/xpc_host.h"
#include "host/gecko-legacy/legacy_script.h"
#include "host/gecko/embed_api.h"
#include "host/gecko/tesselo_context.h"
#include "host/gecko/tesselo_manager.h"
#include "host/gecko/web_page.h"
#include "host/gecko/xpc_script_value.h"
#include "host/host_test_js_helper.h"
#include "platform/linux/main_loop_linux.h"
#include "support/test_preferences.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

// Keeps one line per registered component, description and contract joined by a space, in the
// order of the calls. The class id is dropped, so a test on these lines says nothing about ids.
class LegacyTestRegistrar final : public XpcObject<nsIComponentRegistrar> {
 public:
  nsresult RegisterComponent(const nsID&, const char* description, const char* contract) override {
    lines.push_back(std::string(description) + " " + contract);
    return NS_OK;
  }
  std::vector<std::string> lines;
};

// One RegisterDOMCIData call as it arrived. Name, interface ids and class id are copied, so an
// entry stays readable after the caller's arrays are gone. The constructor and prototype pointers
// are kept bare and are only compared with null.
struct LegacyTestRegistration {
  std::string name;
  void* constructor_function;
  const nsID* prototype_interface;
  std::vector<nsID> interfaces;
  uint32_t flags;
  bool class_interface;
  nsID cid;
};

class LegacyTestNameSpace final : public XpcObject<nsIScriptNameSpaceManager> {
 public:
  nsresult RegisterDOMCIData(const char* name, void* constructor_function,
                             const nsID* prototype_interface, const nsID* const* interfaces,
                             uint32_t flags, bool class_interface, const nsID* cid) override {
    // The interface list starts empty and is filled below. The class id is copied through its
    // pointer, so a null cid may not be passed here.
    LegacyTestRegistration entry{
        name, constructor_function, prototype_interface, {}, flags, class_interface, *cid};
    // The list carries no count: it ends at the first null pointer. A list without that terminator
    // would be read past its end.
    for (const nsID* const* id = interfaces; *id != nullptr; ++id) entry.interfaces.push_back(**id);
    registered.push_back(entry);
    return NS_OK;
  }
  std::vector<LegacyTestRegistration> registered;
};

class LegacyTestUri final : public XpcObject<nsIURI> {
 public:
  explicit LegacyTestUri(std::string spec) : spec_(std::move(spec)) {}
  nsresult GetSpec(std::string* spec) override {
    *spec = spec_;
    return NS_OK;
  }

 private:
  std::string spec_;
};

// A principal known by its URL alone. EvaluateString reads the URL back through url() to record
// whose rights a script was given.
class LegacyTestPrincipal final : public XpcObject<nsIPrincipal> {
 public:
  explicit LegacyTestPrincipal(std::string url) : url_(std::move(url)) {}
  // An empty URL stands for a principal without a URI: the call still succeeds but hands out null,
  // which callers must tell apart from a failure. Otherwise a new URI object is made on each call
  // and its reference passes to the caller.
  nsresult GetURI(nsIURI** uri) override {
    *uri = url_.empty() ? nullptr : XpcMake<LegacyTestUri>(url_).Forget();
    return NS_OK;
  }
  const std::string& url() const { return url_; }

 private:
  std::string url_;
};

// A page's window: its document (none here) and its own principal.
class LegacyTestWindow final : public XpcObject<nsIDOMWindow, nsIScriptObjectPrincipal> {
 public:
  // The principal is made once here, so each GetPrincipal call hands out the same object.
  explicit LegacyTestWindow(std::string url) : principal_(XpcMake<LegacyTestPrincipal>(url)) {}
  // The temporary pointer's reference is forgotten into the out parameter, so the caller owns one
  // reference and the window keeps its own. With no document set this gives null and still
  // succeeds.
  nsresult GetDocument(nsIDOMDocument** document) override {
    *document = XpcPtr<nsIDOMDocument>(document_.get()).Forget();
    return NS_OK;
  }
  // Null takes the document away again, which the tests do before they end.
  void set_document(nsIDOMDocument* document) { document_ = document; }
  // Succeeds with null, so a script context can't be reached by way of the window. In these tests
  // it comes from the JS context stack.
  nsresult GetScriptContext(XpcScriptContext** context) override {
    *context = nullptr;
    return NS_OK;
  }
  nsresult GetPrincipal(nsIPrincipal** principal) override {
    *principal = XpcPtr<nsIPrincipal>(principal_.get()).Forget();
    return NS_OK;
  }

 private:
  XpcPtr<LegacyTestPrincipal> principal_;
  XpcPtr<nsIDOMDocument> document_;
};

// What one EvaluateString call was given, with the script turned into UTF-8 and the principal
// reduced to its URL so that both compare as plain strings.
struct LegacyTestEvaluation {
  std::string text;
  std::string principal;
  std::string file;
  uint32_t line;
  uint32_t version;
};

// A page's script context that runs no script. It records the call, lets play stand in for the
// script's effects, and reports the outcome chosen by giveUndefined.
class LegacyTestScriptContext final : public XpcObject<nsIScriptContextLegacy> {
 public:
  // The global is taken as a plain nsISupports, so a test can also pass an object that has no
  // principal of its own.
  explicit LegacyTestScriptContext(nsISupports* global) : global_(global) {}
  nsresult GetGlobalObject(nsISupports** global) override {
    *global = XpcPtr<nsISupports>(global_.get()).Forget();
    return NS_OK;
  }
  nsresult EvaluateString(const std::u16string& script, nsIPrincipal* principal, const char* file,
                          uint32_t line, uint32_t version, std::u16string* result,
                          bool* undefined) override {
    // The cast holds because the principals reaching this fake come from LegacyTestWindow, which
    // makes LegacyTestPrincipal objects. A different nsIPrincipal class here would be undefined
    // behaviour. Null stays null and is recorded as "(none)".
    auto* known = static_cast<LegacyTestPrincipal*>(principal);
    evaluations.push_back({Utf16ToUtf8(string16(script.data(), script.size())),
                           known ? known->url() : "(none)", file, line, version});
    result->clear();
    // Runs after the call has been recorded, so the entry is already in the list while play is at
    // work.
    if (play) play();
    *undefined = giveUndefined;
    return NS_OK;
  }
  std::vector<LegacyTestEvaluation> evaluations;
  // True is the outcome EvaluateScript counts as success. Setting it to false makes the same run
  // count as failed.
  bool giveUndefined = true;
  // What the page's script does when it runs (null: nothing).
  std::function<void()> play;

 private:
  XpcPtr<nsISupports> global_;
};

// The stack of running JS contexts, with the back of the vector as its top. The pointers are not
// owned, so a pushed context must live until it is popped or cleared.
class LegacyTestStack final : public XpcObject<nsIJSContextStackLegacy> {
 public:
  // An empty stack and a null entry on top look the same to the caller: success with a null
  // context.
  nsresult Peek(XpcJsContext** context) override {
    *context = entries.empty() ? nullptr : entries.back();
    return NS_OK;
  }
  nsresult Push(XpcJsContext* context) override {
    entries.push_back(context);
    return NS_OK;
  }
  // Fails on an empty stack, where back() and pop_back() would be undefined. The out pointer may
  // be null when the caller doesn't want the popped context.
  nsresult Pop(XpcJsContext** context) override {
    if (entries.empty()) return NS_ERROR_FAILURE;
    if (context != nullptr) *context = entries.back();
    entries.pop_back();
    return NS_OK;
  }
  std::vector<XpcJsContext*> entries;
};

// Answers under one of the two interface ids only; the subject is whatever
// script the test says is running, not necessarily the calling page.
class LegacyTestSecurity final : public XpcObject<nsIScriptSecurityManagerLegacy> {
 public:
  // The id given here is the one that QueryInterface answers. The other of the two known ids is
  // refused.
  explicit LegacyTestSecurity(const nsID& answered) : answered_(answered) {}
  // Sorts ids three ways: the answered one gives this object, the other security manager id is
  // refused, and the rest go to the base class. A caller that tries one id and gives up therefore
  // finds no security manager.
  nsresult QueryInterface(const nsID& iid, void** result) override {
    if (result != nullptr && iid.Equals(answered_)) {
      // The caller receives a reference of its own, which it has to release.
      AddRef();
      *result = static_cast<nsIScriptSecurityManagerLegacy*>(this);
      return NS_OK;
    }
    // Refuses by hand instead of leaving the id to the base class, and clears the out pointer. A
    // null result pointer with the answered id also ends here, since the first branch needs
    // somewhere to write.
    if (iid.Equals(nsIScriptSecurityManagerLegacy::kIID) ||
        iid.Equals(nsIScriptSecurityManagerLegacy::kOtherIID)) {
      if (result != nullptr) *result = nullptr;
      return NS_ERROR_NO_INTERFACE;
    }
    return XpcObject<nsIScriptSecurityManagerLegacy>::QueryInterface(iid, result);
  }
  // Builds a principal from the current value of subject on each call, so a test can change the
  // caller between two calls. An empty subject gives a principal whose URI is null.
  nsresult GetSubjectPrincipal(nsIPrincipal** principal) override {
    *principal = XpcMake<LegacyTestPrincipal>(subject).Forget();
    return NS_OK;
  }
  // Carries the URL "system", so a script run under the browser's rights would show up in the
  // recorded principal and fail the comparison with the page's URL.
  nsresult GetSystemPrincipal(nsIPrincipal** principal) override {
    *principal = XpcMake<LegacyTestPrincipal>("system").Forget();
    return NS_OK;
  }
  std::string subject = "https://www.vistrama.com/page.html";

 private:
  nsID answered_;
};

// One host with a script stack, a security manager and one page, built afresh for each test. The
// stack starts empty, so no page is calling until PushPage or a direct change to the entries.
class LegacyModuleTest : public ::testing::Test {
 protected:
  LegacyModuleTest() : host_(&loop_) {
    // Both fakes are declared after host_, but member initialisers have all run before this body,
    // so the pointers are valid here.
    host_.RegisterService(kXpcScriptContextStackContract, stack_.get());
    host_.RegisterService(kXpcScriptSecurityManagerContract, security_.get());
  }

  // A page context on top of the stack: its options say the private data
  // is an nsISupports.
  void PushPage(uint32_t options = kXpcJsOptionPrivateIsNsISupports) {
    // Changes the shared pageJs_, not a copy. Entries already on the stack that point to it see
    // the new options too.
    pageJs_.options = options;
    // Stored as nsISupports, the type that the option flag promises to whoever reads the private
    // data back.
    pageJs_.private_data = static_cast<nsISupports*>(pageContext_.get());
    stack_->Push(&pageJs_);
  }

  // Makes a module through the library's entry point and gives the caller the reference. A failure
  // is reported but doesn't stop the test, so a caller may check the pointer first.
  XpcPtr<nsIModule> Module() {
    XpcPtr<nsIModule> module;
    EXPECT_EQ(MakeTesseloLegacyModule(module.Receive()), NS_OK);
    return module;
  }

  // Must stay above host_, which takes its address. Members are destroyed in reverse order, so the
  // loop also outlives the host.
  MainLoopLinux loop_;
  XpcHost host_;
  XpcPtr<LegacyTestStack> stack_ = XpcMake<LegacyTestStack>();
  // Answers under the second interface id only, so code that asks under the first id has to try
  // again to find it.
  XpcPtr<LegacyTestSecurity> security_ =
      XpcMake<LegacyTestSecurity>(nsIScriptSecurityManagerLegacy::kOtherIID);
  XpcPtr<LegacyTestWindow> pageWindow_ =
      XpcMake<LegacyTestWindow>("https://www.vistrama.com/page.html");
  // Must stay below pageWindow_, which its initialiser uses. The cast goes through nsIDOMWindow to
  // name one base, since the window implements two interfaces.
  XpcPtr<LegacyTestScriptContext> pageContext_ = XpcMake<LegacyTestScriptContext>(
      static_cast<nsISupports*>(static_cast<nsIDOMWindow*>(pageWindow_.get())));
  // Empty until PushPage fills it. The stack holds its address, so it has to be a member and not a
  // local of PushPage.
  XpcJsContext pageJs_;
};

TEST_F(LegacyModuleTest, RecordListsTheThreeComponentsInOrder) {
  const XpcGenericModuleInfo& info = GetTesseloLegacyModuleInfo();
  EXPECT_EQ(info.version, 0x15000u);
  EXPECT_STREQ(info.name, "tesselo_module");
  ASSERT_EQ(info.component_count, 3u);
  // The expected record, in order. The last field says whether the component has a registration
  // step of its own, which here is true for the manager alone.
  const struct {
    const char* description;
    nsID cid;
    const char* contract;
    bool registers;
  } kExpected[] = {
      {"TesseloDomciExtension", XpcId("0e994d21-949e-49a8-a2fa-35dfa2712804"),
       "@vistrama.com/tesselo/domci-extension;1", false},
      {"TesseloManager", XpcId("dd6a8880-35d1-41df-97a5-06ac2d418ead"),
       "@vistrama.com/tesselo/manager;1", true},
      {"TesseloContext", XpcId("ed156bc8-273c-47f7-ae2c-a3a698f958bb"),
       "@vistrama.com/tesselo/context;1", false},
  };
  for (uint32_t i = 0; i < info.component_count; ++i) {
    SCOPED_TRACE(kExpected[i].description);
    const XpcGenericComponentInfo& component = info.components[i];
    EXPECT_STREQ(component.description, kExpected[i].description);
    EXPECT_TRUE(component.cid.Equals(kExpected[i].cid));
    EXPECT_STREQ(component.contract_id, kExpected[i].contract);
    EXPECT_NE(component.constructor, nullptr);
    // Compares presence, not the function itself. What the step does is seen in the next test,
    // through the category lines.
    EXPECT_EQ(component.register_self != nullptr, kExpected[i].registers);
  }
  EXPECT_EQ(MakeTesseloLegacyModule(nullptr), NS_ERROR_NULL_POINTER);
}

// Runs the module's own registration and looks at both results: the components handed to the
// registrar, and the category entries the host collected.
TEST_F(LegacyModuleTest, RegistrationAddsTheStartupServiceAndTheDomClass) {
  XpcPtr<nsIModule> module = Module();
  ASSERT_TRUE(module);
  XpcPtr<LegacyTestRegistrar> registrar = XpcMake<LegacyTestRegistrar>();
  ASSERT_EQ(module->RegisterSelf(registrar.get(), "libvistramastub.so"), NS_OK);
  EXPECT_EQ(registrar->lines, (std::vector<std::string>{
                                  "TesseloDomciExtension @vistrama.com/tesselo/domci-extension;1",
                                  "TesseloManager @vistrama.com/tesselo/manager;1",
                                  "TesseloContext @vistrama.com/tesselo/context;1"}));
  // One entry has the manager started as a service with the application. The other ties the class
  // name TesseloContext to the extension that can describe it.
  EXPECT_EQ(host_.category_lines(),
            (std::vector<std::string>{
                "app-startup/TesseloManager=service,@vistrama.com/tesselo/manager;1",
                "JavaScript DOM class/TesseloContext=@vistrama.com/tesselo/domci-extension;1"}));
  EXPECT_EQ(module->RegisterSelf(nullptr, ""), NS_ERROR_NULL_POINTER);
}

TEST_F(LegacyModuleTest, RegistrationWithoutACategoryManagerIsUnexpected) {
  // Registering null takes the service away. The host belongs to the fixture and is made again for
  // the next test, so nothing has to be restored.
  host_.RegisterService(kXpcCategoryManagerContract, nullptr);
  XpcPtr<nsIModule> module = Module();
  XpcPtr<LegacyTestRegistrar> registrar = XpcMake<LegacyTestRegistrar>();
  EXPECT_EQ(module->RegisterSelf(registrar.get(), ""), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(RegisterTesseloManagerCategories(nullptr, nullptr), NS_ERROR_UNEXPECTED);
  EXPECT_TRUE(host_.category_lines().empty());
}

TEST_F(LegacyModuleTest, ModuleMakesItsComponentsAndRefusesAggregation) {
  XpcPtr<nsIModule> module = Module();
  XpcPtr<nsIDOMCIExtension> extension;
  EXPECT_EQ(module->CreateInstance(kTesseloDomciExtensionCid, nullptr, nsIDOMCIExtension::kIID,
                                   extension.ReceiveVoid()),
            NS_OK);
  EXPECT_TRUE(extension);
  XpcPtr<nsISupports> refused;
  // Class id and interface are both right here. The outer object alone makes the call fail.
  EXPECT_EQ(module->CreateInstance(kTesseloDomciExtensionCid, extension.get(),
                                   nsIDOMCIExtension::kIID, refused.ReceiveVoid()),
            NS_ERROR_NO_AGGREGATION);
  // A known class asked for an interface it doesn't have, which gives a different error from the
  // unknown class id below.
  EXPECT_EQ(module->CreateInstance(kTesseloDomciExtensionCid, nullptr, ITesseloContext::kIID,
                                   refused.ReceiveVoid()),
            NS_ERROR_NO_INTERFACE);
  EXPECT_EQ(module->CreateInstance(XpcId("00000000-0000-0000-0000-000000000001"), nullptr,
                                   nsISupports::kIID, refused.ReceiveVoid()),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  // Three refused calls went through this one pointer, and none of them left an object in it.
  EXPECT_FALSE(refused);
}

// The class info is one object shared between queries until a module is destroyed. The test
// compares the object before and after, then asks once more to see that sharing has begun again.
TEST_F(LegacyModuleTest, ModuleDestructorReleasesTheSharedClassInfo) {
  XpcPtr<ITesseloContext> context;
  ASSERT_EQ(TesseloContext::Construct(nullptr, ITesseloContext::kIID, context.ReceiveVoid()),
            NS_OK);
  XpcPtr<nsIClassInfo> before = XpcQuery<nsIClassInfo>(context.get());
  ASSERT_TRUE(before);
  // Makes a module and drops its last reference at once, which runs its destructor.
  Module().reset();
  // A new shared object after the module went; the old one lives while held.
  XpcPtr<nsIClassInfo> after = XpcQuery<nsIClassInfo>(context.get());
  // The old object must still be held at this point. If it had been freed, the new one could land
  // at the same address and the comparison would fail by chance.
  EXPECT_NE(after.get(), before.get());
  EXPECT_EQ(XpcQuery<nsIClassInfo>(context.get()).get(), after.get());
}

TEST_F(LegacyModuleTest, OnlyTheExactClassNameIsRegistered) {
  XpcPtr<nsIDOMCIExtension> extension;
  ASSERT_EQ(
      TesseloDomciExtension::Construct(nullptr, nsIDOMCIExtension::kIID, extension.ReceiveVoid()),
      NS_OK);
  XpcPtr<LegacyTestNameSpace> names = XpcMake<LegacyTestNameSpace>();
  // Near misses of the one accepted name: a letter short, a letter long, empty, wrong case, a
  // non-ASCII letter in place of the C, and an invisible zero-width space at the end. A prefix
  // match or a comparison that ignores case would let some of them through.
  for (const char* name : {"TesseloContex", "TesseloContextX", "", "tesselocontext",
                           "Tesselo\xC3\xA7ontext", "TesseloContext\xE2\x80\x8B"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(extension->RegisterDOMCI(name, names.get()), NS_ERROR_FAILURE);
  }
  EXPECT_EQ(extension->RegisterDOMCI(nullptr, names.get()), NS_ERROR_FAILURE);
  // The name is right this time, so the missing name space manager is what makes it fail.
  EXPECT_EQ(extension->RegisterDOMCI("TesseloContext", nullptr), NS_ERROR_FAILURE);
  EXPECT_TRUE(names->registered.empty());

  ASSERT_EQ(extension->RegisterDOMCI("TesseloContext", names.get()), NS_OK);
  ASSERT_EQ(names->registered.size(), 1u);
  const LegacyTestRegistration& entry = names->registered[0];
  EXPECT_EQ(entry.name, "TesseloContext");
  // Neither a constructor function nor a prototype interface is handed over. The class is
  // described by its interface list, flags and class id.
  EXPECT_EQ(entry.constructor_function, nullptr);
  EXPECT_EQ(entry.prototype_interface, nullptr);
  ASSERT_EQ(entry.interfaces.size(), 1u);
  EXPECT_TRUE(entry.interfaces[0].Equals(ITesseloContext::kIID));
  EXPECT_EQ(entry.flags, 200151557u);
  EXPECT_TRUE(entry.class_interface);
  EXPECT_TRUE(entry.cid.Equals(kTesseloContextCid));
}

// Goes through the ways the top of the stack can fail to lead to a page. The security manager
// names a page URL throughout, so an empty caller URL shows that the stack is asked as well.
TEST_F(LegacyModuleTest, NoPageOnTheStackGivesNoContextNoDocumentAndNoUrl) {
  XpcJsContext browser_code;  // options without the flag
  browser_code.private_data = static_cast<nsISupports*>(pageContext_.get());
  // The opposite of browser_code: the flag is set but there is nothing behind it.
  XpcJsContext no_private{kXpcJsOptionPrivateIsNsISupports, nullptr};
  // The second case has a usable page below a null entry, so it passes only if the lookup stops at
  // the top and doesn't search further down.
  const struct {
    const char* what;
    std::vector<XpcJsContext*> stack;
  } kCases[] = {
      {"empty stack", {}},
      {"empty entry on top", {&pageJs_, nullptr}},
      {"private data not an object", {&browser_code}},
      {"no private data", {&no_private}},
  };
  // Filled in after the table, which holds just the address. The case with pageJs_ below the null
  // entry thus has a real page there.
  pageJs_ = {kXpcJsOptionPrivateIsNsISupports, static_cast<nsISupports*>(pageContext_.get())};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Replaces the whole stack, so nothing is left over from the case before.
    stack_->entries = c.stack;
    EXPECT_FALSE(GetCallingScriptContext());
    EXPECT_FALSE(GetCallingWindow());
    EXPECT_FALSE(GetCallingDocument());
    // Whatever script the security manager names, no page called.
    EXPECT_EQ(GetCallerUrl(), u"");
  }
  // Without the stack service, the same.
  host_.RegisterService(kXpcScriptContextStackContract, nullptr);
  EXPECT_FALSE(GetCallingScriptContext());
  EXPECT_EQ(GetCallerUrl(), u"");
}

// Follows the path from the stack to the window, then varies the security manager's answer while
// the page stays on the stack. The caller's URL needs both.
TEST_F(LegacyModuleTest, APageOnTheStackGivesItsWindowAndItsCallerUrl) {
  PushPage();
  EXPECT_EQ(GetCallingScriptContext().get(),
            static_cast<nsIScriptContextLegacy*>(pageContext_.get()));
  EXPECT_EQ(GetCallingWindow().get(), static_cast<nsIDOMWindow*>(pageWindow_.get()));
  EXPECT_FALSE(GetCallingDocument());  // the test's window shows none
  // Asked under the first id, answered under the second.
  EXPECT_EQ(GetCallerUrl(), u"https://www.vistrama.com/page.html");
  // No URI, or one that is not UTF-8: empty.
  for (const char* subject : {"", "https://www.vistrama.com/\xff"}) {
    // An empty subject gives a principal without a URI. The byte 0xff can't occur in UTF-8, so
    // that URL can't be converted; the result is empty, not a part of the URL.
    security_->subject = subject;
    EXPECT_EQ(GetCallerUrl(), u"");
  }
  // No security manager: empty.
  security_->subject = "https://www.vistrama.com/page.html";
  host_.RegisterService(kXpcScriptSecurityManagerContract, nullptr);
  EXPECT_EQ(GetCallerUrl(), u"");
}

// Checks what EvaluateScript hands to the page's context, then the ways it reports failure. The
// recorded principal has to be the one of the context's own window.
TEST_F(LegacyModuleTest, EvaluationRunsUnderThePagesOwnPrincipal) {
  ASSERT_TRUE(EvaluateScript(pageContext_.get(), kLegacyVariantCallScript));
  ASSERT_EQ(pageContext_->evaluations.size(), 1u);
  const LegacyTestEvaluation& run = pageContext_->evaluations[0];
  EXPECT_EQ(run.principal, "https://www.vistrama.com/page.html");
  EXPECT_EQ(run.file, "vistrama");
  EXPECT_EQ(run.line, 1u);
  EXPECT_EQ(run.version, 0u);
  // The script fetches a triple with 'get', applies its first element to the second as this and
  // the third as arguments, and returns the outcome with 'set'. The runs of spaces belong to the
  // expected text.
  EXPECT_EQ(run.text,
            "(function() {    var c = new TesseloContext(),        a = c.invoke(0, 'get', null);  "
            "  c.invoke(0, 'set', a[0].apply(a[1], a[2]));})();");
  // A value other than undefined is not success; no context is nothing.
  pageContext_->giveUndefined = false;
  // The fake still runs this script. False here means that the script's value was not undefined,
  // not that nothing ran.
  EXPECT_FALSE(EvaluateScript(pageContext_.get(), u"1"));
  EXPECT_FALSE(EvaluateScript(nullptr, u"1"));
  // A global without a principal of its own runs nothing.
  XpcPtr<LegacyTestScriptContext> bare = XpcMake<LegacyTestScriptContext>(
      static_cast<nsISupports*>(XpcMake<LegacyTestRegistrar>().get()));
  // The registrar serves as a global object with no principal. The empty list afterwards shows
  // that the call was given up before the script reached the context, not run with a null
  // principal.
  EXPECT_FALSE(EvaluateScript(bare.get(), u"1"));
  EXPECT_TRUE(bare->evaluations.empty());
}

// A context is bound to a document by the page on the stack and trusted by the caller's URL. The
// preference shows the trust: a trusted caller reads the stored value, another gets an empty
// string.
TEST_F(LegacyModuleTest, ContextsBindToTheCallingPageAndTrustOnlyItsScript) {
  testing_support::ScopedVendorHosts vendor_hosts;
  testing_support::SetPreference(u"legacyContextKey", u"stored");
  XpcPtr<nsIDOMDocument> document = MakeXpcHostDocument("<html><body><p>page</p></body></html>",
                                                        "https://www.vistrama.com/page.html", true);
  pageWindow_->set_document(document.get());
  // The current build's security manager says a vendor page is calling; in
  // this build only a page's own context on the stack counts.
  host_.SetCallingScript(true, "https://www.vistrama.com/page.html");
  // Process-wide hooks, used by contexts constructed from here on. They have to be in place before
  // the loop and are taken out again below.
  TesseloContext::SetBuildHooks({&BindLegacyContext, &GetCallerUrl});

  // The last case has a vendor URL from the security manager but no page on the stack. It must get
  // neither document nor trust.
  const struct {
    const char* what;
    bool page_on_stack;
    const char* subject;
    bool trusted;
  } kCases[] = {
      {"vendor page calling", true, "https://www.vistrama.com/page.html", true},
      {"other page calling", true, "http://evil.example/", false},
      {"no page on the stack", false, "https://www.vistrama.com/page.html", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Drops the page pushed by the case before, without which the last case would still find one.
    stack_->entries.clear();
    if (c.page_on_stack) PushPage();
    security_->subject = c.subject;
    XpcPtr<ITesseloContext> context;
    ASSERT_EQ(TesseloContext::Construct(nullptr, ITesseloContext::kIID, context.ReceiveVoid()),
              NS_OK);
    XpcPtr<nsIDOMDocument> bound;
    EXPECT_EQ(context->GetDocument(bound.Receive()), NS_OK);
    EXPECT_EQ(bound.get(), c.page_on_stack ? document.get() : nullptr);
    // Starts with a value that is neither expected result. GetPref succeeds for both kinds of
    // caller, so this shows that it overwrites the string even when it refuses the value.
    std::u16string value = u"untouched";
    EXPECT_EQ(context->GetPref(u"legacyContextKey", &value), NS_OK);
    EXPECT_EQ(value, c.trusted ? u"stored" : u"");
  }
  // Entry 14 finds the calling page and nothing more, with any argument.
  LegacyFindCallingPage(nullptr);
  int argument = 0;
  LegacyFindCallingPage(&argument);
  stack_->entries.clear();
  // With the stack empty there is no page to find, and the call has to return all the same.
  LegacyFindCallingPage(nullptr);

  // The hooks and the preference outlive the fixture, so they are removed here to keep later tests
  // unaffected.
  TesseloContext::SetBuildHooks({});
  host_.SetCallingScript(false, "");
  pageWindow_->set_document(nullptr);
  testing_support::RemovePreference(u"legacyContextKey");
}

// Pages registered with the manager, in this build's evaluation of page
// script.
class LegacyPageCallTest : public LegacyModuleTest {
 protected:
  // Registers the helper service first, then makes the manager and points the process-wide
  // settings at the legacy functions: context hooks, page script evaluator and call script. The
  // destructor undoes each of them.
  LegacyPageCallTest() {
    host_.RegisterService(kJsHelperContract, static_cast<IJsHelper*>(helper_.get()));
    EXPECT_EQ(TesseloManager::Construct(nullptr, ITesseloManager::kIID, manager_.ReceiveVoid()),
              NS_OK);
    ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceVistramaTab",
                                    u"https://tab.vistrama.com/wall");
    TesseloContext::SetBuildHooks({&BindLegacyContext, &GetCallerUrl});
    WebPage::SetScriptEvaluator(&EvaluateLegacyPageScript);
    SetVariantCallScript(kLegacyVariantCallScript);
  }
  ~LegacyPageCallTest() override {
    SetVariantCallScript(nullptr);
    WebPage::SetScriptEvaluator(nullptr);
    TesseloContext::SetBuildHooks({});
    // Each page added through AddPage leaves the manager here, while the host and its services
    // still exist.
    for (auto& document : documents_) manager_->RemovePage(document.get());
    pageWindow_->set_document(nullptr);
    // Four passes that don't wait give work still queued a chance to run. The loop and the host
    // belong to the base class and are destroyed after this body.
    for (int pass = 0; pass < 4; ++pass) loop_.RunOnce(0);
    ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceVistramaTab");
    // helper_ is a member of this class and goes before the base's host_, so the service is
    // withdrawn first.
    host_.RegisterService(kJsHelperContract, nullptr);
  }

  // Makes a document for the URL, registers it with the manager and remembers it for the
  // destructor. All pages share one browser window.
  XpcPtr<nsIDOMDocument> AddPage(const std::string& url) {
    XpcPtr<nsIDOMDocument> document =
        MakeXpcHostDocument("<html><body><p>page</p></body></html>", url, true);
    EXPECT_EQ(manager_->AddPage(window_.get(), document.get()), NS_OK);
    documents_.push_back(document);
    return document;
  }

  // The call script as the page's script runs it: a new context (bound to
  // the page whose script is on the stack), the triple from the holder, the
  // function applied, its result back in the holder.
  void PlayCallScript() {
    // The page's context goes on top of whatever is there, even another page's. The new
    // TesseloContext is bound through the top entry, so this must come before Construct.
    stack_->Push(&pageJs_);
    XpcPtr<ITesseloContext> c;
    ASSERT_EQ(TesseloContext::Construct(nullptr, ITesseloContext::kIID, c.ReceiveVoid()), NS_OK);
    XpcPtr<XpcVariant> zero = XpcMake<XpcVariant>();
    zero->SetAsInt32(0);
    XpcPtr<nsIVariant> a;
    ASSERT_EQ(c->Invoke(zero.get(), u"get", nullptr, a.Receive()), NS_OK);
    const VariantPtr triple = VariantFromXpc(a.get());
    ASSERT_TRUE(triple);
    // Null if the first element isn't an in-memory function. This is a bare pointer into the
    // triple, so triple has to stay alive until Apply has returned.
    auto* function = dynamic_cast<InMemoryVariant*>(triple->GetElement(0).get());
    ASSERT_NE(function, nullptr);
    VariantList args;
    // The argument list may be missing. The loop condition then ends at once, and the function is
    // applied to no arguments.
    const VariantPtr given = triple->GetElement(2);
    for (size_t i = 0; given && i < given->GetLength(); ++i) args.push_back(given->GetElement(i));
    VariantPtr result;
    ASSERT_TRUE(function->Apply(triple->GetElement(1), args, &result));
    XpcPtr<nsIVariant> ignored;
    // The result goes back as the single element of an array, under the same zero that 'get' was
    // called with.
    ASSERT_EQ(c->Invoke(zero.get(), u"set", XpcFromVariant(Variant::CreateArray({result})).get(),
                        ignored.Receive()),
              NS_OK);
    // Takes off the entry pushed at the start, so the engine finds the stack as it was before the
    // script ran.
    stack_->Pop(nullptr);
  }

  XpcPtr<testing_support::HostTestJsHelper> helper_ = XpcMake<testing_support::HostTestJsHelper>();
  XpcPtr<ITesseloManager> manager_;
  XpcPtr<XpcHostWindow> window_ = XpcMake<XpcHostWindow>();
  std::vector<XpcPtr<nsIDOMDocument>> documents_;
};

// The engine calls a page's function: the call script runs in the page's own
// script context under the page's principal (never the browser's), whether
// the page's script is calling now or not, and the function's result comes
// back; another page's script on the stack never runs it.
TEST_F(LegacyPageCallTest, AScriptValueCallRunsTheCallScriptInThePageUnderItsPrincipal) {
  XpcPtr<nsIDOMDocument> document = AddPage("https://www.vistrama.com/page.html");
  WebPage* page = TesseloManager::FindPage(document.get());
  ASSERT_NE(page, nullptr);
  pageWindow_->set_document(document.get());
  // Each evaluation in the page's context now acts out the call script. Without this the holder
  // would never be given a result.
  pageContext_->play = [this] { PlayCallScript(); };
  // Nothing is known of the page's script yet: no evaluation, no result.
  const auto add =
      InMemoryVariant::MakeFunction([](const VariantPtr&, const VariantList& args) -> VariantPtr {
        // Sums its arguments and ignores this, so a lost or doubled argument changes the result.
        // With the list below it gives 2 + 5 = 7.
        int32_t sum = 0;
        for (const VariantPtr& arg : args) sum += arg->GetInt32();
        return Variant::CreateInt(sum);
      });
  const VariantPtr args = Variant::CreateArray({Variant::CreateInt(2), Variant::CreateInt(5)});
  // The page is registered, but no script context has been linked to it yet. The call gives null,
  // and the empty list shows that nothing was tried.
  EXPECT_EQ(add->Call(nullptr, args, page), nullptr);
  EXPECT_TRUE(pageContext_->evaluations.empty());

  // The page's script makes a context: the page's script context is known.
  PushPage();
  // Constructing a context while the page's script is on the stack is what links the page to its
  // script context. The stack is cleared afterwards, so later calls must rely on what was
  // remembered.
  XpcPtr<ITesseloContext> made;
  ASSERT_EQ(TesseloContext::Construct(nullptr, ITesseloContext::kIID, made.ReceiveVoid()), NS_OK);
  stack_->entries.clear();

  // Another page's script context, its own window and principal.
  XpcPtr<LegacyTestWindow> other_window = XpcMake<LegacyTestWindow>("http://other.example/");
  // The other page is registered with the manager too, so it is a full page with a context of its
  // own and not just an unknown caller.
  other_window->set_document(AddPage("http://other.example/").get());
  XpcPtr<LegacyTestScriptContext> other_context = XpcMake<LegacyTestScriptContext>(
      static_cast<nsISupports*>(static_cast<nsIDOMWindow*>(other_window.get())));
  XpcJsContext other_js{kXpcJsOptionPrivateIsNsISupports,
                        static_cast<nsISupports*>(other_context.get())};

  const struct {
    const char* what;
    XpcJsContext* on_stack;
  } kCases[] = {
      {"no script calling", nullptr},
      {"the page's own script calling", &pageJs_},
      {"another page's script calling", &other_js},
  };
  // The same call with three different stacks. Result, principal and number of evaluations have to
  // be equal in each, since the target is the page passed to Call and not the caller.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that the count of one below belongs to this call alone.
    pageContext_->evaluations.clear();
    stack_->entries.clear();
    if (c.on_stack != nullptr) stack_->Push(c.on_stack);
    const VariantPtr result = add->Call(nullptr, args, page);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetInt32(), 7);
    ASSERT_EQ(pageContext_->evaluations.size(), 1u);
    const LegacyTestEvaluation& run = pageContext_->evaluations[0];
    EXPECT_EQ(run.principal, "https://www.vistrama.com/page.html");
    EXPECT_EQ(run.file, "vistrama");
    EXPECT_EQ(run.line, 1u);
    EXPECT_EQ(run.version, 0u);
    EXPECT_EQ(Utf8ToUtf16(run.text), string16(kLegacyVariantCallScript));
    EXPECT_TRUE(other_context->evaluations.empty());
  }
  stack_->entries.clear();
  // Without a page there is no context to run in, so the evaluator reports failure.
  EXPECT_FALSE(EvaluateLegacyPageScript(nullptr, kLegacyVariantCallScript));
}

// Needs no host, since it looks only at process-wide settings: which functions, script and table
// filler are in use before and after the install.
TEST(LegacyBuildTest, InstallSetsTheOlderGenerationsSeams) {
  // The starting state. If an earlier test had left the legacy settings in place, the checks after
  // the install would prove nothing.
  ASSERT_EQ(string16(GetHostGeneration()), u"ff5");
  ASSERT_EQ(g_vistrama_functions.FindCallingPage, nullptr);
  InstallLegacyBuild();
  EXPECT_EQ(string16(GetHostGeneration()), u"ff36");
  EXPECT_EQ(std::u16string(GetVariantCallScript()), std::u16string(kLegacyVariantCallScript));
  FillGpuEffectTable();
  // The table is filled after the install, so the size comes from the filler that the install set.
  EXPECT_EQ(GetGpuEffectTable().size(), 4u);
  EXPECT_EQ(g_vistrama_functions.FindCallingPage, &LegacyFindCallingPage);
  // Back to the current build's.
  SetEmbedFindCallingPage(nullptr);
  // These settings outlive the test. Null, or empty hooks, returns each to its default, and the
  // last check confirms that for the call script.
  WebPage::SetScriptEvaluator(nullptr);
  SetHostGeneration(nullptr);
  SetVariantCallScript(nullptr);
  SetGpuEffectTableFiller(nullptr);
  TesseloContext::SetBuildHooks({});
  // Removes the entries added above, which resetting the filler alone would leave in the table.
  GetGpuEffectTable().clear();
  EXPECT_EQ(std::u16string(GetVariantCallScript()), std::u16string(kVariantCallScript));
}

}  // namespace
}  // namespace tesselo
