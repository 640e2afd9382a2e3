// Engine values as page script sees them: an array's elements read one by
// one, and an engine function value called as page script calls it.
#include "host/gecko/xpc_script_value.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/foundation/in_memory_variant.h"

namespace tesselo {
namespace {

// The engine value inside a result variant, as page script reaches it.
XpcPtr<nsIVariant> ScriptValueInner(nsIVariant* result) {
  // Each step may fail, and each failure gives an empty pointer: no result, a result that holds no
  // interface, or an object that is not an nsIVariant.
  XpcPtr<nsISupports> object;
  if (result == nullptr || XpcFailed(result->GetAsInterface(object.Receive()))) return {};
  return XpcQuery<nsIVariant>(object.get());
}

TEST(XpcScriptValueTest, AnArraysElementsComeBackAsTheSameEngineValues) {
  const VariantPtr first = Variant::CreateString(u"a");
  const VariantPtr second = Variant::CreateInt(2);
  XpcPtr<nsIVariant> inner =
      ScriptValueInner(XpcFromVariant(Variant::CreateArray({first, second, nullptr})).get());
  ASSERT_TRUE(inner);
  std::vector<nsIVariant*> elements;
  ASSERT_EQ(inner->GetAsArray(&elements), NS_OK);
  ASSERT_EQ(elements.size(), 3u);
  // Compares the pointers, so a converted copy with equal content would not pass.
  EXPECT_EQ(VariantFromXpc(elements[0]), first);
  EXPECT_EQ(VariantFromXpc(elements[1]), second);
  // An empty element is void to page script.
  XpcDataType type = XpcDataType::kEmpty;
  ASSERT_NE(elements[2], nullptr);
  EXPECT_EQ(elements[2]->GetDataType(&type), NS_OK);
  EXPECT_EQ(type, XpcDataType::kVoid);
  // The caller owns a reference to every element, including the void one, which is a real object
  // and not null.
  for (nsIVariant* element : elements) element->Release();
  // Other values have no elements.
  elements.clear();
  // A text value refuses to be read as an array and leaves the list as it was.
  EXPECT_EQ(ScriptValueInner(XpcFromVariant(first).get())->GetAsArray(&elements), NS_ERROR_FAILURE);
  EXPECT_TRUE(elements.empty());
}

TEST(XpcScriptValueTest, PageScriptCallsAnEngineFunctionValueAndNothingElse) {
  const VariantPtr sum = InMemoryVariant::MakeFunction(
      [](const VariantPtr& self, const VariantList& args) -> VariantPtr {
        // Counts this in hundreds, so the answer shows both whether it arrived and what the
        // arguments added up to.
        int32_t total = self ? 100 * self->GetInt32() : 0;
        for (const VariantPtr& arg : args) total += arg ? arg->GetInt32() : 0;
        return Variant::CreateInt(total);
      });
  XpcPtr<nsIXpcScriptFunction> function =
      XpcQuery<nsIXpcScriptFunction>(ScriptValueInner(XpcFromVariant(sum).get()).get());
  ASSERT_TRUE(function);
  // One argument is a plain variant and the other an engine value in its wrapper; both must reach
  // the function as numbers.
  XpcPtr<XpcVariant> three = XpcMake<XpcVariant>();
  three->SetAsInt32(3);
  XpcPtr<nsIVariant> four = XpcFromVariant(Variant::CreateInt(4));
  XpcPtr<nsIVariant> result;
  // A null this stays null in the engine function, so the sum is 0 + 3 + 4 = 7.
  ASSERT_EQ(function->Call(nullptr, {three.get(), four.get()}, result.Receive()), NS_OK);
  VariantPtr answer = VariantFromXpc(result.get());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetInt32(), 7);
  // With a this.
  XpcPtr<nsIVariant> self = XpcFromVariant(Variant::CreateInt(2));
  // Here this is 2 and the only argument 3, which gives 100 * 2 + 3 = 203.
  ASSERT_EQ(function->Call(self.get(), {three.get()}, result.Receive()), NS_OK);
  answer = VariantFromXpc(result.get());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetInt32(), 203);

  const struct {
    const char* what;
    VariantPtr value;
  } kNotCallable[] = {
      {"throwing function", InMemoryVariant::MakeThrowingFunction()},
      {"object", InMemoryVariant::Object()},
      {"text", Variant::CreateString(u"f")},
  };
  for (const auto& c : kNotCallable) {
    SCOPED_TRACE(c.what);
    XpcPtr<nsIXpcScriptFunction> other =
        XpcQuery<nsIXpcScriptFunction>(ScriptValueInner(XpcFromVariant(c.value).get()).get());
    // Even a text or an object answers the function interface, so having it does not mean the
    // value can be called. That is found out only by Call.
    ASSERT_TRUE(other);
    XpcPtr<nsIVariant> none;
    // A function that throws and a value that is no function fail alike, and the result stays
    // empty.
    EXPECT_EQ(other->Call(nullptr, {}, none.Receive()), NS_ERROR_FAILURE);
    EXPECT_FALSE(none);
  }
}

}  // namespace
}  // namespace tesselo
