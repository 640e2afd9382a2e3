/*
 * Checks the object that exposes native functions to page scripts, and the stub a page makes for
 * it. A wrapper keeps methods, which return a value, and properties, which take a value and return
 * nothing, in two separate tables. A script's call goes through the stub to the entry of that
 * name, with its arguments packed into one array. Event listeners take the same path: the target
 * is handed a function that leads to one entry of the wrapper.
 */
#include "core/foundation/object_wrapper.h"

#include <gtest/gtest.h>

#include "core/foundation/in_memory_variant.h"

namespace tesselo {
namespace {

// Copies an array of strings in its own order, so the comparisons also check the order in which
// names are listed.
std::vector<string16> Names(const VariantPtr& array) {
  std::vector<string16> names;
  for (size_t i = 0; i < array->GetLength(); ++i)
    names.push_back(array->GetElement(i)->GetString());
  return names;
}

// The outer array has two elements even when nothing was added: the method names at index 0 and
// the property names at index 1.
TEST(ObjectWrapper, EmptyWrapperListsTwoEmptyArrays) {
  ObjectWrapperPtr wrapper = ObjectWrapper::Create();
  VariantPtr names = wrapper->GetMemberNames();
  ASSERT_EQ(names->GetType(), Variant::kTypeArray);
  ASSERT_EQ(names->GetLength(), 2u);
  EXPECT_EQ(names->GetElement(0)->GetType(), Variant::kTypeArray);
  EXPECT_EQ(names->GetElement(0)->GetLength(), 0u);
  EXPECT_EQ(names->GetElement(1)->GetLength(), 0u);
  EXPECT_FALSE(wrapper->GetMethod(u"missing"));
  EXPECT_FALSE(wrapper->GetProperty(u"missing"));
}

TEST(ObjectWrapper, TablesAreIndependentAndALaterEntryReplaces) {
  ObjectWrapperPtr wrapper = ObjectWrapper::Create();
  wrapper->AddMethod(u"b", [](const VariantPtr&) { return Variant::CreateInt(1); });
  wrapper->AddMethod(u"a", [](const VariantPtr&) { return Variant::CreateInt(2); });
  // Replaces the first "b", so the call below gives 3 and the name is listed once. The property
  // "b" lives in the other table and replaces nothing.
  wrapper->AddMethod(u"b", [](const VariantPtr&) { return Variant::CreateInt(3); });
  int called = 0;
  wrapper->AddProperty(u"b", [&](const VariantPtr&) { ++called; });

  EXPECT_EQ(wrapper->GetMethod(u"b")(nullptr)->GetInt32(), 3);
  wrapper->GetProperty(u"b")(nullptr);
  EXPECT_EQ(called, 1);
  VariantPtr names = wrapper->GetMemberNames();
  // The names come out as a, b although "b" was added first.
  EXPECT_EQ(Names(names->GetElement(0)), (std::vector<string16>{u"a", u"b"}));
  EXPECT_EQ(Names(names->GetElement(1)), (std::vector<string16>{u"b"}));
}

TEST(ObjectWrapper, StubRoutesScriptCallsWithTheArgumentsAsOneArray) {
  InMemoryScriptPage page(u"https://example.org/");
  ObjectWrapperPtr wrapper = ObjectWrapper::Create();
  VariantPtr seen;
  // Keeps the array it was given, so that the test can look at the arguments as the wrapper
  // received them.
  wrapper->AddMethod(u"echo", [&](const VariantPtr& args) {
    seen = args;
    return args->GetElement(0);
  });
  wrapper->AddProperty(u"notify", [&](const VariantPtr& args) { seen = args; });

  VariantPtr stub = page.WrapObject(wrapper);
  ASSERT_NE(stub, nullptr);
  EXPECT_EQ(page.WrapObject(wrapper), stub);  // made once per page
  EXPECT_EQ(page.FindWrapperForStub(stub), wrapper);

  // The two script arguments arrive as one array of length 2, and the method hands back its first
  // element, "x".
  VariantPtr result = stub->GetProperty(u"echo")->Call(
      stub, Variant::CreateArray({Variant::CreateString(u"x"), Variant::CreateInt(2)}), &page);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetString(), u"x");
  ASSERT_EQ(seen->GetType(), Variant::kTypeArray);
  EXPECT_EQ(seen->GetLength(), 2u);

  // A property entry is also called as a function but has no result, hence the null. No arguments
  // still arrive as an empty array, not as null, so the handler can ask for its length.
  EXPECT_EQ(stub->GetProperty(u"notify")->Call(nullptr, Variant::CreateArray({}), &page), nullptr);
  EXPECT_EQ(seen->GetLength(), 0u);
}

TEST(ScriptPage, AddEventListenerHandsTheEntryFunctionToTheTarget) {
  InMemoryScriptPage page(u"https://example.org/");
  auto target = InMemoryVariant::Object();
  string16 event;
  VariantPtr listener_function;
  // Stands in for a script object's own method: the event name comes first and the function to
  // call second, as in the DOM's addEventListener.
  target->SetProperty(u"addEventListener", InMemoryVariant::MakeFunction(
                                               [&](const VariantPtr&, const VariantList& args) {
                                                 event = args[0]->GetString();
                                                 listener_function = args[1];
                                                 return VariantPtr();
                                               }));
  ObjectWrapperPtr listener = ObjectWrapper::Create();
  int heard = 0;
  listener->AddProperty(u"onEvent", [&](const VariantPtr&) { ++heard; });

  AddScriptEventListener(target, u"changed", listener, u"onEvent", &page);
  EXPECT_EQ(event, u"changed");
  ASSERT_NE(listener_function, nullptr);
  // Called the way a target would when the event happens; it must reach onEvent even with neither
  // a this value nor arguments.
  listener_function->Call(nullptr, nullptr, &page);
  EXPECT_EQ(heard, 1);

  // A target without the method is left alone.
  AddScriptEventListener(InMemoryVariant::Object(), u"changed", listener, u"onEvent", &page);
}

}  // namespace
}  // namespace tesselo
