/*
 * Pins down how a script value looks to the engine: the type code it reports, what it converts to,
 * when two values count as equal, and when a function value really runs. Most values come from the
 * in-memory implementation and some from the interface's own factories, and both are read through
 * the same interface. Calls need a live page, made on the stack, and the last test shows that such
 * a page can be looked up by id only until its scope ends.
 */
#include "core/foundation/variant.h"

#include <gtest/gtest.h>

#include "core/foundation/in_memory_variant.h"

namespace tesselo {
namespace {

TEST(Variant, ScriptNumbersAndTextConvertLikeScript) {
  struct Case {
    const char* name;
    VariantPtr value;
    int type;
    int32_t int32;
    double number;
    string16 text;
  };
  // The type codes are bare numbers, so a renumbered enum fails here. Conversions do not fail: 2.5
  // is cut to 2 as an integer, and text that is no number reads as 0.
  const Case cases[] = {
      {"integer 3", InMemoryVariant::Int(3), 1, 3, 3.0, u"3"},
      {"double 2.5", InMemoryVariant::Double(2.5), 5, 2, 2.5, u"2.5"},
      {"text 7", InMemoryVariant::String(u"7"), 6, 7, 7.0, u"7"},
      {"text abc", InMemoryVariant::String(u"abc"), 6, 0, 0.0, u"abc"},
      {"true", InMemoryVariant::Bool(true), 7, 1, 1.0, u"true"},
      {"undefined", InMemoryVariant::Undefined(), 0, 0, 0.0, u""},
      {"object", InMemoryVariant::Object(), 9, 0, 0.0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value->GetType(), c.type);
    EXPECT_EQ(c.value->GetInt32(), c.int32);
    EXPECT_EQ(c.value->GetDouble(), c.number);
    EXPECT_EQ(c.value->GetString(), c.text);
  }
}

TEST(Variant, ArraysAndObjects) {
  // A null element still counts towards the length, so a null from GetElement means either an
  // empty slot (index 1) or an index past the end (index 2). Only GetLength tells them apart.
  VariantPtr array = Variant::CreateArray({Variant::CreateInt(1), nullptr});
  EXPECT_EQ(array->GetType(), Variant::kTypeArray);
  EXPECT_EQ(array->GetLength(), 2u);
  EXPECT_EQ(array->GetElement(0)->GetInt32(), 1);
  EXPECT_EQ(array->GetElement(1), nullptr);
  EXPECT_EQ(array->GetElement(2), nullptr);  // index equal to the length

  auto object = InMemoryVariant::Object();
  object->SetProperty(u"a", InMemoryVariant::Int(0));
  object->SetProperty(u"b", InMemoryVariant::Bool(false));
  object->SetProperty(u"a", InMemoryVariant::Int(5));  // keeps its place
  EXPECT_EQ(object->GetLength(), 2u);
  EXPECT_EQ(object->GetPropertyNames(), (std::vector<string16>{u"a", u"b"}));
  ASSERT_NE(object->GetProperty(u"b"), nullptr);  // a false value is still a value
  EXPECT_EQ(object->GetProperty(u"a")->GetInt32(), 5);
  EXPECT_EQ(object->GetProperty(u"c"), nullptr);
  EXPECT_EQ(array->GetProperty(u"length"), nullptr);
}

TEST(Variant, EqualityIsIdentityForObjectsAndIntegerValueForNumbers) {
  auto object = InMemoryVariant::Object();
  EXPECT_TRUE(VariantEquals(object, object));
  EXPECT_FALSE(VariantEquals(object, InMemoryVariant::Object()));
  EXPECT_TRUE(VariantEquals(InMemoryVariant::Int(1), InMemoryVariant::Bool(true)));
  // The fraction is dropped before comparing, so 2.7 counts as 2.
  EXPECT_TRUE(VariantEquals(InMemoryVariant::Int(2), InMemoryVariant::Double(2.7)));
  EXPECT_FALSE(VariantEquals(InMemoryVariant::Int(1), InMemoryVariant::Int(2)));
  // Two separately made string values differ even with equal text, so text has to be compared
  // through GetString.
  EXPECT_FALSE(VariantEquals(InMemoryVariant::String(u"x"), InMemoryVariant::String(u"x")));
  EXPECT_FALSE(VariantEquals(object, nullptr));
  EXPECT_TRUE(VariantEquals(nullptr, nullptr));
}

TEST(Variant, HelpersCheckTheType) {
  // Starts with a marker value, since a refused call must leave the output untouched.
  string16 text = u"kept";
  EXPECT_FALSE(GetVariantString(InMemoryVariant::Int(3), &text));
  EXPECT_FALSE(GetVariantString(nullptr, &text));
  EXPECT_EQ(text, u"kept");
  EXPECT_TRUE(GetVariantString(Variant::CreateString(u"v"), &text));
  EXPECT_EQ(text, u"v");
  EXPECT_TRUE(IsNumberVariant(InMemoryVariant::Bool(false)));
  EXPECT_TRUE(IsNumberVariant(InMemoryVariant::Double(1.5)));
  EXPECT_FALSE(IsNumberVariant(InMemoryVariant::String(u"1")));
  EXPECT_FALSE(IsNumberVariant(nullptr));
}

TEST(Variant, CallRunsTheFunctionOnlyInAPage) {
  // Set by the callback through a reference; it stays null after the call without a page, which
  // shows that the callback did not run.
  VariantPtr seen_this;
  VariantList seen_args;
  auto function =
      InMemoryVariant::MakeFunction([&](const VariantPtr& self, const VariantList& args) {
        seen_this = self;
        seen_args = args;
        return Variant::CreateInt(42);
      });
  auto self = InMemoryVariant::Object();
  EXPECT_EQ(function->Call(self, Variant::CreateArray({Variant::CreateInt(1)}), nullptr), nullptr);
  EXPECT_EQ(seen_this, nullptr);

  InMemoryScriptPage page(u"https://example.org/");
  VariantPtr result = function->Call(
      self, Variant::CreateArray({Variant::CreateInt(1), Variant::CreateInt(2)}), &page);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetInt32(), 42);
  EXPECT_EQ(seen_this, self);
  ASSERT_EQ(seen_args.size(), 2u);
  EXPECT_EQ(seen_args[1]->GetInt32(), 2);
  // No arguments for an empty argument array; a value that is no function
  // answers nothing.
  function->Call(nullptr, nullptr, &page);
  // The previous call left two arguments here, so an empty list also proves that the callback ran
  // again.
  EXPECT_TRUE(seen_args.empty());
  EXPECT_EQ(InMemoryVariant::Object()->Call(nullptr, nullptr, &page), nullptr);
}

TEST(ScriptPage, PagesAreFoundByIdWhileTheyLive) {
  int id = 0;
  {
    InMemoryScriptPage page(u"https://example.org/");
    id = page.page_id();
    EXPECT_NE(id, 0);
    EXPECT_EQ(ScriptPage::FindById(id), &page);
    InMemoryScriptPage other(u"https://example.org/2");
    EXPECT_NE(other.page_id(), id);
  }
  EXPECT_EQ(ScriptPage::FindById(id), nullptr);
}

}  // namespace
}  // namespace tesselo
