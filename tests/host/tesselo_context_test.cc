#include "host/gecko/tesselo_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "host/browserhost/xpc_dom_host.h"
#include "host/browserhost/xpc_host.h"
#include "host/gecko/component_module.h"
#include "platform/linux/main_loop_linux.h"
#include "support/test_preferences.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

std::u16string ContextTestU16(const std::string& utf8) {
  const string16 text = Utf8ToUtf16(utf8);
  return std::u16string(text.data(), text.size());
}

std::string ContextTestU8(const std::u16string& text) {
  return Utf16ToUtf8(string16(text.data(), text.size()));
}

TEST(ComponentModuleTest, DeclaresTheTwoClassesTheirContractsAndCategories) {
  const XpcModule& module = kTesseloModule;
  EXPECT_EQ(module.version, 2);
  ASSERT_NE(module.classes[0].cid, nullptr);
  EXPECT_TRUE(module.classes[0].cid->Equals(XpcId("dd6a8880-35d1-41df-97a5-06ac2d418ead")));
  EXPECT_TRUE(module.classes[0].service);
  ASSERT_NE(module.classes[1].cid, nullptr);
  EXPECT_TRUE(module.classes[1].cid->Equals(XpcId("ed156bc8-273c-47f7-ae2c-a3a698f958bb")));
  EXPECT_FALSE(module.classes[1].service);
  EXPECT_EQ(module.classes[2].cid, nullptr);

  EXPECT_STREQ(module.contracts[0].contract_id, "@vistrama.com/tesselo/manager;1");
  EXPECT_EQ(module.contracts[0].cid, module.classes[0].cid);
  EXPECT_STREQ(module.contracts[1].contract_id, "@vistrama.com/tesselo/context;1");
  EXPECT_EQ(module.contracts[1].cid, module.classes[1].cid);
  EXPECT_EQ(module.contracts[2].contract_id, nullptr);

  EXPECT_STREQ(module.categories[0].category, "profile-after-change");
  EXPECT_STREQ(module.categories[0].entry, "TesseloManager");
  EXPECT_STREQ(module.categories[0].value, "@vistrama.com/tesselo/manager;1");
  EXPECT_STREQ(module.categories[1].category, "JavaScript-global-constructor");
  EXPECT_STREQ(module.categories[1].entry, "TesseloContext");
  EXPECT_STREQ(module.categories[1].value, "@vistrama.com/tesselo/context;1");
  EXPECT_EQ(module.categories[2].category, nullptr);
  EXPECT_EQ(module.get_factory, nullptr);
  EXPECT_EQ(module.load, nullptr);
  EXPECT_EQ(module.unload, nullptr);
}

class TesseloContextTest : public ::testing::Test {
 protected:
  TesseloContextTest() : host_(&loop_) {
    EXPECT_EQ(kTesseloModule.classes[1].constructor(nullptr, ITesseloContext::kIID,
                                                    context_.ReceiveVoid()),
              NS_OK);
  }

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
  EXPECT_EQ(bound.get(), page.get());
  // The host's documents have no default view: no script context.
  EXPECT_EQ(static_cast<TesseloContext*>(context_.get())->script_context(), nullptr);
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
    std::u16string value = u"untouched";
    EXPECT_EQ(context_->GetPref(u"contextTestKey", &value), NS_OK);
    EXPECT_EQ(value, c.trusted ? u"stored" : u"");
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
  host_.SetCallingScript(true, "https://www.vistrama.com/");
  // 200 bytes of two-byte characters: 63 of them fit.
  std::string long_value;
  for (int i = 0; i < 100; ++i) long_value += "\xC3\xA9";
  testing_support::SetPreference(u"contextTestLong", Utf8ToUtf16(long_value));
  std::u16string value;
  ASSERT_EQ(context_->GetPref(u"contextTestLong", &value), NS_OK);
  const std::string utf8 = ContextTestU8(value);
  EXPECT_LE(utf8.size(), 127u);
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
    SCOPED_TRACE(c.text + " / " + std::to_string(c.max));
    EXPECT_EQ(CutUtf8(c.text, c.max), c.expected);
  }
}

TEST_F(TesseloContextTest, TheEmptyScopePushesAndPopsOrReportsNoStack) {
  {
    EmptyScriptContextScope scope;
    EXPECT_TRUE(scope.ok());
    EXPECT_EQ(host_.context_stack_depth(), 1u);
  }
  EXPECT_EQ(host_.context_stack_depth(), 0u);
  host_.SetContextStackPresent(false);
  EmptyScriptContextScope scope;
  EXPECT_FALSE(scope.ok());
}

}  // namespace
}  // namespace tesselo
