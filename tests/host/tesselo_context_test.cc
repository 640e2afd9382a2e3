/*
 * Exercises the script-facing context at three levels: the module table that lists its class
 * beside the manager's, a context on its own, and contexts bound to pages registered with a
 * manager. A test gets an interface pointer from the class constructor, binds it with SetDocument,
 * and its object calls then go to the page registered for that document. Two separate inputs
 * decide what is allowed: the calling script set on the host governs preferences and login, while
 * the bound page's own URL governs the page objects. Preferences, cookies and settings are shared
 * by the process, so what a test stores there it also removes.
 */
#include "host/gecko/tesselo_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/utf.h"
#include "core/render/stats_log.h"
#include "core/service/usage/user_activity_shared_stats_log.h"
#include "host/browserhost/xpc_dom_host.h"
#include "host/browserhost/xpc_host.h"
#include "host/gecko/component_module.h"
#include "host/gecko/cookie_jar.h"
#include "host/gecko/plugin.h"
#include "host/gecko/tesselo_manager.h"
#include "host/host_test_js_helper.h"
#include "platform/linux/main_loop_linux.h"
#include "support/test_preferences.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

// The core's converter yields string16 while the interfaces take std::u16string, so the text is
// copied across by pointer and length; a null inside the text does not end it early.
std::u16string ContextTestU16(const std::string& utf8) {
  const string16 text = Utf8ToUtf16(utf8);
  return std::u16string(text.data(), text.size());
}

// The way back, used where a test counts UTF-8 bytes or compares with plain literals.
std::string ContextTestU8(const std::u16string& text) {
  return Utf16ToUtf8(string16(text.data(), text.size()));
}

TEST(ComponentModuleTest, DeclaresTheTwoClassesTheirContractsAndCategories) {
  const XpcModule& module = kTesseloModule;
  EXPECT_EQ(module.version, 2);
  // Asserted, not expected, because the next line dereferences the id.
  ASSERT_NE(module.classes[0].cid, nullptr);
  EXPECT_TRUE(module.classes[0].cid->Equals(XpcId("dd6a8880-35d1-41df-97a5-06ac2d418ead")));
  EXPECT_TRUE(module.classes[0].service);
  ASSERT_NE(module.classes[1].cid, nullptr);
  EXPECT_TRUE(module.classes[1].cid->Equals(XpcId("ed156bc8-273c-47f7-ae2c-a3a698f958bb")));
  EXPECT_FALSE(module.classes[1].service);
  // A null id ends the class table, and the contract and category tables end the same way. A host
  // walks each table up to that entry, so a new row has to go before it.
  EXPECT_EQ(module.classes[2].cid, nullptr);

  EXPECT_STREQ(module.contracts[0].contract_id, "@vistrama.com/tesselo/manager;1");
  // Compares pointers, not id values: the contract row must refer to the very id object of its
  // class row, so that the two cannot drift apart.
  EXPECT_EQ(module.contracts[0].cid, module.classes[0].cid);
  EXPECT_STREQ(module.contracts[1].contract_id, "@vistrama.com/tesselo/context;1");
  EXPECT_EQ(module.contracts[1].cid, module.classes[1].cid);
  EXPECT_EQ(module.contracts[2].contract_id, nullptr);

  // An entry in this category has the browser create the service when the profile is ready and
  // notify it. The value must therefore be the manager's contract id, spelled exactly as in the
  // contract table.
  EXPECT_STREQ(module.categories[0].category, "profile-after-change");
  EXPECT_STREQ(module.categories[0].entry, "TesseloManager");
  EXPECT_STREQ(module.categories[0].value, "@vistrama.com/tesselo/manager;1");
  // This category makes the entry name a constructor in the global scope of page script, which is
  // how a page comes to create a context.
  EXPECT_STREQ(module.categories[1].category, "JavaScript-global-constructor");
  EXPECT_STREQ(module.categories[1].entry, "TesseloContext");
  EXPECT_STREQ(module.categories[1].value, "@vistrama.com/tesselo/context;1");
  EXPECT_EQ(module.categories[2].category, nullptr);
  // With no factory and no load or unload hooks, the constructors in the class table are the way
  // objects get made, as the fixture below does.
  EXPECT_EQ(module.get_factory, nullptr);
  EXPECT_EQ(module.load, nullptr);
  EXPECT_EQ(module.unload, nullptr);
}

// Holds one context made through the module's class table rather than by naming the class, so the
// table's constructor is tested as well. The context has no document until a test calls
// SetDocument.
class TesseloContextTest : public ::testing::Test {
 protected:
  TesseloContextTest() : host_(&loop_) {
    // gtest's ASSERT macros cannot be used in a constructor, so a failure here is reported but
    // does not stop the test body.
    EXPECT_EQ(kTesseloModule.classes[1].constructor(nullptr, ITesseloContext::kIID,
                                                    context_.ReceiveVoid()),
              NS_OK);
  }

  // The host is built on the loop, so the loop comes first. Members are destroyed in reverse
  // order, which releases the context while the host and its loop still exist.
  MainLoopLinux loop_;
  XpcHost host_;
  testing_support::ScopedVendorHosts vendor_hosts_;
  XpcPtr<ITesseloContext> context_;
};

TEST_F(TesseloContextTest, SharesOneClassInfoOfADomObject) {
  XpcPtr<nsIClassInfo> info = XpcQuery<nsIClassInfo>(context_.get());
  ASSERT_TRUE(info);
  XpcPtr<ITesseloContext> other;
  ASSERT_EQ(TesseloContext::Construct(nullptr, ITesseloContext::kIID, other.ReceiveVoid()), NS_OK);
  // The same pointer from two separate contexts shows that the class info belongs to the class and
  // not to the object.
  EXPECT_EQ(XpcQuery<nsIClassInfo>(other.get()).get(), info.get());
  std::vector<nsID> interfaces;
  ASSERT_EQ(info->GetInterfaces(&interfaces), NS_OK);
  ASSERT_EQ(interfaces.size(), 1u);
  EXPECT_TRUE(interfaces[0].Equals(ITesseloContext::kIID));
  uint32_t flags = 0;
  EXPECT_EQ(info->GetFlags(&flags), NS_OK);
  EXPECT_EQ(flags, 8u);
  nsID cid{};
  EXPECT_EQ(info->GetClassId(&cid), NS_ERROR_NOT_AVAILABLE);

  XpcPtr<nsISupports> refused;
  // A non-null outer object asks for aggregation, which is refused although the interface is one
  // the class has. The second call drops the outer object and asks for an interface the class
  // lacks, so each error has just one cause.
  EXPECT_EQ(TesseloContext::Construct(context_.get(), ITesseloContext::kIID, refused.ReceiveVoid()),
            NS_ERROR_NO_AGGREGATION);
  EXPECT_EQ(TesseloContext::Construct(nullptr, nsIRunnable::kIID, refused.ReceiveVoid()),
            NS_ERROR_NO_INTERFACE);
  EXPECT_FALSE(refused);
}

TEST_F(TesseloContextTest, BindsToADocumentAndItsWindowsScriptContext) {
  XpcPtr<nsIDOMDocument> page =
      MakeXpcHostDocument("<html><body></body></html>", "https://www.vistrama.com/", true);
  ASSERT_EQ(context_->SetDocument(page.get()), NS_OK);
  XpcPtr<nsIDOMDocument> bound;
  ASSERT_EQ(context_->GetDocument(bound.Receive()), NS_OK);
  // The context must hand back the same document object, not an equal one.
  EXPECT_EQ(bound.get(), page.get());
  // The host's documents have no default view: no script context.
  EXPECT_EQ(static_cast<TesseloContext*>(context_.get())->script_context(), nullptr);
  // Starts non-empty, so that an empty result proves the call wrote to it.
  std::u16string text = u"x";
  EXPECT_EQ(context_->GetEmptyText(&text), NS_OK);
  EXPECT_TRUE(text.empty());
  std::u16string version;
  EXPECT_EQ(context_->GetVersion(&version), NS_OK);
  EXPECT_FALSE(version.empty());
}

TEST_F(TesseloContextTest, PreferencesServeOnlyTrustedCallers) {
  testing_support::SetPreference(u"contextTestKey", u"stored");
  struct Case {
    const char* name;
    bool calling;
    const char* url;
    bool trusted;
  };
  // Trust takes a calling script, the https scheme and the vendor's host together. The two
  // look-alikes guard the host comparison: the first merely begins with the vendor's name and the
  // second merely ends with it, with no dot before, so a plain prefix or suffix match would let
  // one of them in. A script without a URL counts no more than having no script.
  const Case cases[] = {
      {"vendor https", true, "https://www.vistrama.com/page", true},
      {"vendor http", true, "http://www.vistrama.com/page", false},
      {"look-alike", true, "https://www.vistrama.com.example.org/", false},
      {"look-alike suffix", true, "https://evilvistrama.com/", false},
      {"local machine", true, "https://127.0.0.1/", false},
      {"localhost", true, "http://localhost/", false},
      {"browser code", true, "", false},
      {"no caller", false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.SetCallingScript(c.calling, c.url);
    EXPECT_EQ(IsTrustedCaller(), c.trusted);
    // A refused read still returns NS_OK and must clear the text. Were the value left alone, it
    // would still read "untouched" and the case would fail.
    std::u16string value = u"untouched";
    EXPECT_EQ(context_->GetPref(u"contextTestKey", &value), NS_OK);
    EXPECT_EQ(value, c.trusted ? u"stored" : u"");
    // Each case writes its own name to the same key. The trusted case runs first, so a write let
    // through from a later one would replace "vendor https" and show in the check after the loop.
    EXPECT_EQ(context_->SetPref(u"contextTestWritten", ContextTestU16(c.name)), NS_OK);
  }
  // Only the trusted caller's write landed.
  string16 written;
  ASSERT_TRUE(testing_support::TestPreferenceGroup()->Get(u"contextTestWritten", &written));
  EXPECT_EQ(written, u"vendor https");
  testing_support::RemovePreference(u"contextTestKey");
  testing_support::RemovePreference(u"contextTestWritten");
}

TEST_F(TesseloContextTest, ALongPreferenceIsCutAtACodePointWithin127Bytes) {
  // The caller has to be trusted here, or the read would give an empty text and the length would
  // prove nothing.
  host_.SetCallingScript(true, "https://www.vistrama.com/");
  // 200 bytes of two-byte characters: 63 of them fit.
  std::string long_value;
  for (int i = 0; i < 100; ++i) long_value += "\xC3\xA9";
  testing_support::SetPreference(u"contextTestLong", Utf8ToUtf16(long_value));
  std::u16string value;
  ASSERT_EQ(context_->GetPref(u"contextTestLong", &value), NS_OK);
  const std::string utf8 = ContextTestU8(value);
  EXPECT_LE(utf8.size(), 127u);
  // Byte 127 is the first half of the 64th character, so the cut steps back to 63 * 2 = 126 bytes.
  // A cut at the bare limit would leave half a character at the end.
  EXPECT_EQ(utf8.size(), 126u);
  string16 back;
  EXPECT_TRUE(ConvertUtf8ToUtf16(utf8.data(), utf8.size(), &back));
  testing_support::RemovePreference(u"contextTestLong");
}

TEST(CutUtf8Test, EndsAtACodePointBoundary) {
  struct Case {
    std::string text;
    size_t max;
    std::string expected;
  };
  // The limit counts bytes, not characters. In the third row the limit of 2 falls inside a
  // two-byte character that starts at byte 2, so "a" alone is left. The four-byte character fits a
  // limit of 4 exactly and loses the "z" after it; with a limit of 3 nothing fits, and the result
  // is empty rather than a fragment.
  const Case cases[] = {
      {"abc", 127, "abc"},
      {"abc", 2, "ab"},
      {"a\xC3\xA9", 2, "a"},
      {"a\xE2\x82\xAC", 3, "a"},
      {"\xF0\x9F\x98\x80z", 4, "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98\x80z", 3, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    // The trace includes the limit because the same text appears with more than one.
    SCOPED_TRACE(c.text + " / " + std::to_string(c.max));
    EXPECT_EQ(CutUtf8(c.text, c.max), c.expected);
  }
}

TEST_F(TesseloContextTest, TheEmptyScopePushesAndPopsOrReportsNoStack) {
  {
    // The inner block ends the scope's life before the depth is read again: the constructor pushes
    // and the destructor pops.
    EmptyScriptContextScope scope;
    EXPECT_TRUE(scope.ok());
    EXPECT_EQ(host_.context_stack_depth(), 1u);
  }
  EXPECT_EQ(host_.context_stack_depth(), 0u);
  host_.SetContextStackPresent(false);
  // This scope's destructor still runs at the end of the test, with no stack there, so it has to
  // cope with a push that never happened.
  EmptyScriptContextScope scope;
  EXPECT_FALSE(scope.ok());
}

}  // namespace
}  // namespace tesselo

namespace tesselo {
namespace {

// The extension's helper as the context tests see it: records opened URLs.
class ContextTestJsHelper final : public testing_support::HostTestJsHelper {
 public:
  // Nothing is opened. The URL is kept as UTF-8 for comparison with plain literals, and the two
  // flags are ignored.
  nsresult OpenUrl(const std::u16string& url, bool, bool) override {
    opened.push_back(ContextTestU8(url));
    return NS_OK;
  }

  std::vector<std::string> opened;

 private:
  // Private, so the helper cannot live on the stack or be deleted directly; its life is governed
  // by its references.
  ~ContextTestJsHelper() override = default;
};

XpcPtr<nsIVariant> ContextTestValue(const std::vector<std::u16string>& texts) {
  // The elements list holds bare pointers, and each element's own pointer goes out of scope at the
  // end of its loop pass. These references keep the elements alive until SetAsArray has read them;
  // without them the list would dangle.
  std::vector<XpcPtr<nsIVariant>> kept;
  std::vector<nsIVariant*> elements;
  for (const std::u16string& text : texts) {
    XpcPtr<XpcVariant> element = XpcMake<XpcVariant>();
    element->SetAsString(text);
    kept.emplace_back(element.get());
    elements.push_back(element.get());
  }
  XpcPtr<XpcVariant> array = XpcMake<XpcVariant>();
  array->SetAsArray(elements);
  return XpcPtr<nsIVariant>(array.get());
}

// The engine object a result variant holds, read as page script would: the
// interface's variant.
XpcPtr<nsIVariant> ContextTestInner(nsIVariant* result) {
  // Takes the interface out of the result, then asks that object for its own variant side. A null
  // result, or one that holds no interface, gives an empty pointer, so callers test it before use.
  XpcPtr<nsISupports> object;
  if (result == nullptr || XpcFailed(result->GetAsInterface(object.Receive()))) return {};
  return XpcQuery<nsIVariant>(object.get());
}

// Pages registered with the manager, each bound to a context of its own.
class ContextPageTest : public ::testing::Test {
 protected:
  // The helper is registered before the manager is made, so that it can be found under its
  // contract from the start.
  ContextPageTest() : host_(&loop_) {
    helper_ = XpcMake<ContextTestJsHelper>();
    host_.RegisterService(kJsHelperContract, static_cast<IJsHelper*>(helper_.get()));
    EXPECT_EQ(TesseloManager::Construct(nullptr, ITesseloManager::kIID, manager_.ReceiveVoid()),
              NS_OK);
    window_ = XpcMake<XpcHostWindow>();
    // Fixes the address that launched URLs begin with, which the launch test compares in full. The
    // setting outlives the fixture unless the destructor removes it.
    ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceVistramaTab",
                                    u"https://tab.vistrama.com/wall");
  }
  ~ContextPageTest() override {
    // Pages are taken off while the manager, host and loop are all alive. The passes that follow
    // give work put off by the removal a chance to run before the members go.
    for (auto& document : documents_) manager_->RemovePage(document.get());
    for (int pass = 0; pass < 4; ++pass) loop_.RunOnce(0);
    ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceVistramaTab");
    host_.RegisterService(kJsHelperContract, nullptr);
  }

  // A context bound to a registered page at `url`.
  XpcPtr<ITesseloContext> Bound(const std::string& url, bool registered = true) {
    XpcPtr<nsIDOMDocument> document =
        MakeXpcHostDocument("<html><body><p>page</p></body></html>", url, true);
    if (registered) {
      EXPECT_EQ(manager_->AddPage(window_.get(), document.get()), NS_OK);
      // Remembered for the destructor, which removes exactly the pages that were added. An
      // unregistered document is left out, as it has no page to remove.
      documents_.push_back(document);
    }
    XpcPtr<ITesseloContext> context;
    EXPECT_EQ(TesseloContext::Construct(nullptr, ITesseloContext::kIID, context.ReceiveVoid()),
              NS_OK);
    context->SetDocument(document.get());
    return context;
  }

  // The page's cookie jar read for the vendor's domain through the context.
  std::string ReadVendorCookie(ITesseloContext* context) {
    // Gets the jar from the page, invokes it with two texts, the domain and the name, and unwraps
    // the answer. "failed" means the call itself returned an error, while "null" means it
    // succeeded but carried no text; the tests rely on that difference.
    XpcPtr<nsIVariant> jar;
    EXPECT_EQ(context->GetObject(u"cookieJar", jar.Receive()), NS_OK);
    XpcPtr<nsIVariant> result;
    if (XpcFailed(context->Invoke(jar.get(), u"getCookie",
                                  ContextTestValue({u"vistrama.com", u"contextSecret"}).get(),
                                  result.Receive())))
      return "failed";
    XpcPtr<nsIVariant> inner = ContextTestInner(result.get());
    std::u16string text;
    if (!inner || XpcFailed(inner->GetAsString(&text))) return "null";
    return ContextTestU8(text);
  }

  // Declared before everything that uses them, so the loop and the host are destroyed last.
  MainLoopLinux loop_;
  XpcHost host_;
  testing_support::ScopedVendorHosts vendor_hosts_;
  XpcPtr<ContextTestJsHelper> helper_;
  XpcPtr<ITesseloManager> manager_;
  XpcPtr<XpcHostWindow> window_;
  std::vector<XpcPtr<nsIDOMDocument>> documents_;
};

TEST_F(ContextPageTest, UntrustedPagesReachNoTrustedOnlyMemberThroughTheContext) {
  // Put in the jar directly, so the cookie exists for every case and a "null" can only come from
  // the refusal.
  ASSERT_TRUE(CookieJar::Instance()->SetCookie(u"vistrama.com", u"contextSecret",
                                               CookieJar::kNeverExpires, u"kept"));
  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"https://www.vistrama.com/page", "kept"},
      {"https://evil.example/page", "null"},
      {"https://www.vistrama.com.example.org/", "null"},
      {"https://127.0.0.1/", "null"},
  };
  // The usage log's page object names the installation only to trusted
  // pages.
  UserActivitySharedStatsLog stats;
  // Installed before a page asks for its "stats" object. It is declared after the log, so it is
  // undone before the log is destroyed.
  SharedStatsLog::ScopedInstall install_stats(&stats);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The calling script does not matter: the object checks its own page.
    host_.SetCallingScript(true, "https://www.vistrama.com/");
    XpcPtr<ITesseloContext> context = Bound(c.url);
    EXPECT_EQ(ReadVendorCookie(context.get()), c.expected);
    const bool trusted = std::string(c.expected) == "kept";
    XpcPtr<nsIVariant> log;
    ASSERT_EQ(context->GetObject(u"stats", log.Receive()), NS_OK);
    XpcPtr<nsIVariant> uuid;
    // Here a refusal is an error with no result, unlike the cookie read above, which succeeds and
    // answers null.
    EXPECT_EQ(context->Invoke(log.get(), u"getUuid", nullptr, uuid.Receive()),
              trusted ? NS_OK : NS_ERROR_FAILURE);
    EXPECT_EQ(static_cast<bool>(uuid), trusted);
    // What every page may do, it may do.
    XpcPtr<nsIVariant> reported;
    EXPECT_EQ(
        context->Invoke(log.get(), u"reportEvent",
                        ContextTestValue({u"contextTest", u"event"}).get(), reported.Receive()),
        NS_OK);
  }
  CookieJar::Instance()->DeleteCookie(u"vistrama.com", u"contextSecret", false);
}

TEST_F(ContextPageTest, ObjectCallsNeedARegisteredPageAndAnObjectOfTheId) {
  XpcPtr<ITesseloContext> unbound = Bound("https://www.vistrama.com/x", false);
  XpcPtr<nsIVariant> result;
  // Integer 0 names the page's object holder, so the failures below come from the missing page and
  // not from an unknown id.
  XpcPtr<XpcVariant> zero = XpcMake<XpcVariant>();
  zero->SetAsInt32(0);
  EXPECT_EQ(unbound->Invoke(zero.get(), u"get", nullptr, result.Receive()), NS_ERROR_FAILURE);
  EXPECT_FALSE(result);
  EXPECT_EQ(unbound->SetProperty(zero.get(), u"x", nullptr), NS_ERROR_FAILURE);
  // A null result pointer has an error of its own, reported even though this document has no page.
  EXPECT_EQ(unbound->Invoke(zero.get(), u"get", nullptr, nullptr), NS_ERROR_NULL_POINTER);

  XpcPtr<ITesseloContext> context = Bound("https://www.vistrama.com/y");
  // Page script registers a 1 MB text and finds the same text again.
  const std::u16string big(1 << 20, u'a');
  XpcPtr<XpcVariant> value = XpcMake<XpcVariant>();
  value->SetAsString(big);
  EXPECT_EQ(context->RegisterObject(u"big", value.get()), NS_OK);
  XpcPtr<nsIVariant> found;
  ASSERT_EQ(context->GetObject(u"big", found.Receive()), NS_OK);
  std::u16string text;
  XpcPtr<nsIVariant> inner = ContextTestInner(found.get());
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->GetAsString(&text), NS_OK);
  EXPECT_EQ(text.size(), big.size());

  // The object holder is named by the integer 0 only.
  XpcPtr<XpcVariant> text_zero = XpcMake<XpcVariant>();
  // Text that looks like the number must not be taken for it.
  text_zero->SetAsString(u"0");
  struct Case {
    const char* name;
    nsIVariant* id;
    const char16_t* method;
    nsresult expected;
  };
  const Case cases[] = {
      {"holder get", zero.get(), u"get", NS_OK},
      {"no such method", zero.get(), u"nothing", NS_ERROR_FAILURE},
      {"text id", text_zero.get(), u"get", NS_ERROR_FAILURE},
      {"no id", nullptr, u"get", NS_ERROR_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XpcPtr<nsIVariant> answer;
    EXPECT_EQ(context->Invoke(c.id, c.method, nullptr, answer.Receive()), c.expected);
    // A result is handed out exactly when the call succeeds.
    EXPECT_EQ(static_cast<bool>(answer), c.expected == NS_OK);
  }
  // A missing object or property is no failure for SetProperty.
  EXPECT_EQ(context->SetProperty(text_zero.get(), u"x", nullptr), NS_OK);
  EXPECT_EQ(context->SetProperty(zero.get(), u"nothing", nullptr), NS_OK);
  XpcPtr<nsIVariant> none;
  ASSERT_EQ(context->GetObject(u"noSuchObject", none.Receive()), NS_OK);
  // Set to a different type first, so that kVoid must come from the call. An unknown name is no
  // error for GetObject: script gets a void value.
  XpcDataType type = XpcDataType::kEmpty;
  EXPECT_EQ(none->GetDataType(&type), NS_OK);
  EXPECT_EQ(type, XpcDataType::kVoid);
}

TEST_F(ContextPageTest, LaunchResolvesAgainstTheCallerOrOpensThePage) {
  host_.SetCallingScript(true, "https://www.vistrama.com/dir/page.html");
  XpcPtr<ITesseloContext> context = Bound("https://photos.example.org/album");
  // The relative address is resolved against the calling script's page, not the bound one:
  // feed.xml replaces page.html under /dir/, and photos.example.org appears nowhere in the result.
  EXPECT_EQ(context->Launch(u"feed.xml?a=1&b=2", u"key", u"\u00e9"), NS_OK);
  ASSERT_EQ(helper_->opened.size(), 1u);
  // The whole address is escaped inside the fragment. Its own "&" becomes %26, so it cannot be
  // mistaken for the "&" that separates url, k and v, and the accented letter becomes its two
  // UTF-8 bytes, %C3%A9.
  EXPECT_EQ(helper_->opened[0],
            "https://tab.vistrama.com/wall#url=https%3A%2F%2Fwww.vistrama.com%2Fdir%2Ffeed.xml"
            "%3Fa%3D1%26b%3D2&k=key&v=%C3%A9");
  // No URL: the page's own launch; from an unregistered document, nothing.
  EXPECT_EQ(context->Launch(u"", u"", u""), NS_OK);
  ASSERT_EQ(helper_->opened.size(), 2u);
  EXPECT_EQ(helper_->opened[1], "https://tab.vistrama.com/wall#f=Home");
  host_.SetCallingScript(false, "");
  XpcPtr<ITesseloContext> loose = Bound("https://loose.example/", false);
  // Launching from a document without a page returns NS_OK, so the unchanged count on the next
  // line is what shows that nothing happened.
  EXPECT_EQ(loose->Launch(u"", u"", u""), NS_OK);
  EXPECT_EQ(helper_->opened.size(), 2u);
  // Without the script-context stack nothing is launched.
  host_.SetContextStackPresent(false);
  EXPECT_EQ(context->Launch(u"", u"", u""), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(helper_->opened.size(), 2u);
  // A trusted login needs the stack too; an untrusted one does nothing.
  host_.SetCallingScript(true, "https://www.vistrama.com/");
  EXPECT_EQ(context->SetLogin(u"7", u"s", u"k"), NS_ERROR_UNEXPECTED);
  host_.SetCallingScript(true, "http://evil.example/");
  EXPECT_EQ(context->SetLogin(u"7", u"s", u"k"), NS_OK);
  // Put back so that the teardown runs with a stack present.
  host_.SetContextStackPresent(true);
  // The jar is shared by the process, so this page's cookie is deleted lest a later test find it.
  CookieJar::Instance()->DeleteCookie(u"photos.example.org", kToolbarLaunchCountCookie, false);
}

}  // namespace
}  // namespace tesselo
