// Calls into page functions through the page's object holder and the call
// script, on the in-memory stand-in for page script.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/in_memory_variant.h"
#include "core/foundation/script_page.h"
#include "core/foundation/variant.h"

namespace tesselo {
namespace {

// The script every call evaluates, as the page sees it.
constexpr char16_t kExpectedCallScript[] =
    u"(function() {    var c = new TesseloContext();    c.document = document;    var a = "
    u"c.invoke(0, 'get', null);    c.invoke(0, 'set', a[0].apply(a[1], a[2]));})();";

// A page whose holder and evaluation the test decides: it counts what it is
// asked and passes evaluations to the stand-in's runner.
class VariantCallTestPage : public ScriptPage {
 public:
  string16 GetUrl() const override { return u"https://page.example/"; }
  VariantPtr WrapObject(const ObjectWrapperPtr&) override { return nullptr; }
  // Hands out the public field, so a test can swap in a null or bare holder before it makes the
  // call.
  ObjectWrapperPtr GetObjectHolder() override { return holder; }
  bool EvaluatePageScript(const string16& text, const string16& source_name,
                          int first_line) override {
    // Counted before the refusal, so a refused script still shows as one evaluation and differs
    // from a call that never reached the page.
    ++evaluations;
    if (refuse_script) return false;
    return runner.Evaluate(text, source_name, first_line, GetUrl(), holder);
  }

  ObjectWrapperPtr holder = MakeInMemoryObjectHolder();
  InMemoryScriptRunner runner;
  bool refuse_script = false;
  int evaluations = 0;
};

// Reads what the holder has at the moment through its get method, the same one the call script
// invokes; null means it is empty. The holder must have that method.
VariantPtr VariantCallHeld(const ObjectWrapperPtr& holder) {
  return holder->GetMethod(u"get")(nullptr);
}

// Follows one whole call. The function, its this object and its arguments go into the holder as a
// triple; the evaluated script gets the triple, applies a[0] to a[1] and a[2], and sets the result
// in its place; Call then takes that result out.
TEST(VariantCall, AnswersThePageFunctionsResultAndRecordsTheEvaluation) {
  InMemoryScriptPage page(u"https://page.example/path?q=1");
  VariantPtr seen_this;
  VariantList seen_args;
  auto function =
      InMemoryVariant::MakeFunction([&](const VariantPtr& self, const VariantList& args) {
        seen_this = self;
        seen_args = args;
        return Variant::CreateString(u"answer");
      });
  auto self = InMemoryVariant::Object();
  VariantPtr result = function->Call(
      self, Variant::CreateArray({Variant::CreateInt(4), Variant::CreateString(u"x")}), &page);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetString(), u"answer");
  EXPECT_EQ(seen_this, self);
  ASSERT_EQ(seen_args.size(), 2u);
  EXPECT_EQ(seen_args[0]->GetInt32(), 4);
  EXPECT_EQ(seen_args[1]->GetString(), u"x");

  ASSERT_EQ(page.evaluated_scripts().size(), 1u);
  const EvaluatedPageScript& run = page.evaluated_scripts()[0];
  EXPECT_EQ(run.text, string16(kExpectedCallScript));
  EXPECT_EQ(run.sourceName, u"vistrama");
  EXPECT_EQ(run.firstLine, 1);
  EXPECT_EQ(run.principal, u"https://page.example/path?q=1") << "the page's own principal";
  EXPECT_EQ(VariantCallHeld(page.GetObjectHolder()), nullptr) << "the holder keeps nothing";
}

// A library's own call script (the older build's needs no document) is the
// one evaluated, under the page's principal, and the stand-in still runs it.
TEST(VariantCall, TheLibrarysCallScriptIsTheOneEvaluated) {
  static const char16_t kLibraryScript[] =
      u"(function() {    var c = new TesseloContext(),        a = c.invoke(0, 'get', null);    "
      u"c.invoke(0, 'set', a[0].apply(a[1], a[2]));})();";
  // The setting belongs to no page, so it would carry over into later tests if it were not put
  // back.
  SetVariantCallScript(kLibraryScript);
  InMemoryScriptPage page(u"https://page.example/");
  auto function = InMemoryVariant::MakeFunction(
      [](const VariantPtr&, const VariantList&) { return Variant::CreateInt(7); });
  VariantPtr result = function->Call(nullptr, Variant::CreateArray({}), &page);
  // Null brings back the built-in script, as the last check confirms. This comes before the first
  // ASSERT, which could leave the test early with the library's script still set.
  SetVariantCallScript(nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetInt32(), 7);
  ASSERT_EQ(page.evaluated_scripts().size(), 1u);
  EXPECT_EQ(page.evaluated_scripts()[0].text, string16(kLibraryScript));
  EXPECT_EQ(page.evaluated_scripts()[0].principal, u"https://page.example/");
  EXPECT_EQ(GetVariantCallScript(), kVariantCallScript);
}

// Each case starts with a leftover value in the holder. Call must answer null, evaluate once and
// leave the holder empty, so the leftover can neither come back as a result nor stay behind.
TEST(VariantCall, FailuresAnswerEmptyAndLeaveTheHolderEmpty) {
  struct Case {
    const char* name;
    VariantPtr function;
    VariantPtr args;
  };
  // Here the function runs to its end and yields null, so a null answer from Call does not by
  // itself mean that the function failed.
  auto returns_nothing =
      InMemoryVariant::MakeFunction([](const VariantPtr&, const VariantList&) { return nullptr; });
  // A target that is no function, or arguments that are no list, are not turned away beforehand:
  // the page is still asked to evaluate, which is why the same count of one holds for each case.
  const Case cases[] = {
      {"the function throws", InMemoryVariant::MakeThrowingFunction(), nullptr},
      {"no function", InMemoryVariant::Object(), nullptr},
      {"a text", InMemoryVariant::String(u"f"), nullptr},
      {"arguments that are no list", returns_nothing, InMemoryVariant::Int(3)},
      {"the function returns nothing", returns_nothing, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariantCallTestPage page;
    // The array is the argument list of set, so what the holder keeps is its first element, the
    // text.
    page.holder->GetMethod(u"set")(Variant::CreateArray({Variant::CreateString(u"stale")}));
    EXPECT_EQ(c.function->Call(nullptr, c.args, &page), nullptr);
    EXPECT_EQ(page.evaluations, 1);
    EXPECT_EQ(VariantCallHeld(page.holder), nullptr);
  }
}

// The evaluation counter tells how far each call got: zero when the holder is null or lacks its
// methods, one when the page refuses the script. The shared calls counter shows that the function
// itself never ran.
TEST(VariantCall, WithoutAHolderOrScriptNothingIsEvaluatedOrKept) {
  int calls = 0;
  auto function = InMemoryVariant::MakeFunction([&](const VariantPtr&, const VariantList&) {
    ++calls;
    return Variant::CreateInt(1);
  });
  VariantCallTestPage no_holder;
  no_holder.holder = nullptr;
  EXPECT_EQ(function->Call(nullptr, nullptr, &no_holder), nullptr);
  EXPECT_EQ(no_holder.evaluations, 0);

  // A holder without its two methods is no holder.
  VariantCallTestPage empty_holder;
  // A bare wrapper has no get or set, so there is nowhere to put the triple and Call gives up
  // before it asks the page.
  empty_holder.holder = ObjectWrapper::Create();
  EXPECT_EQ(function->Call(nullptr, nullptr, &empty_holder), nullptr);
  EXPECT_EQ(empty_holder.evaluations, 0);

  // The page cannot run script: the triple set for it is no answer.
  VariantCallTestPage refusing;
  refusing.refuse_script = true;
  EXPECT_EQ(function->Call(nullptr, nullptr, &refusing), nullptr);
  EXPECT_EQ(refusing.evaluations, 1);
  // The triple was already set when the page refused, and no script ran to replace it, so Call has
  // to clear the holder itself.
  EXPECT_EQ(VariantCallHeld(refusing.holder), nullptr);

  EXPECT_EQ(function->Call(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(calls, 0);
}

TEST(VariantCall, ARunnerThatClaimsSuccessWithoutAResultGivesNoTriple) {
  // A page whose script "ran" without storing anything: the holder still
  // holds the triple, which must not come back as the result.
  class SilentPage : public VariantCallTestPage {
   public:
    bool EvaluatePageScript(const string16&, const string16&, int) override { return true; }
  };
  SilentPage page;
  auto function = InMemoryVariant::MakeFunction(
      [](const VariantPtr&, const VariantList&) { return Variant::CreateInt(7); });
  // If success were taken at its word, the caller would get the three-element triple here,
  // although the function never ran and its 7 was never produced.
  EXPECT_EQ(function->Call(nullptr, nullptr, &page), nullptr);
  EXPECT_EQ(VariantCallHeld(page.holder), nullptr);
}

TEST(VariantCall, TheStandInRunsOnlyTheCallScript) {
  VariantCallTestPage page;
  // Two arrays deep: the outer one is the argument list of set, the inner one the triple that the
  // script reads as a[0], a[1] and a[2].
  page.holder->GetMethod(u"set")(Variant::CreateArray({Variant::CreateArray(
      {InMemoryVariant::MakeFunction(
           [](const VariantPtr&, const VariantList&) { return Variant::CreateInt(1); }),
       nullptr, nullptr})}));
  EXPECT_FALSE(page.runner.Evaluate(u"alert(1);", u"vistrama", 1, page.GetUrl(), page.holder));
  // One trailing space is enough for a refusal, so the text has to match exactly.
  EXPECT_FALSE(page.runner.Evaluate(string16(kExpectedCallScript) + u" ", u"vistrama", 1,
                                    page.GetUrl(), page.holder));
  EXPECT_FALSE(page.runner.Evaluate(kExpectedCallScript, u"vistrama", 1, page.GetUrl(), nullptr));
  // The three refusals left the triple in the holder, so this run still finds it and puts the
  // result 1 in its place.
  EXPECT_TRUE(
      page.runner.Evaluate(kExpectedCallScript, u"vistrama", 1, page.GetUrl(), page.holder));
  EXPECT_EQ(VariantCallHeld(page.holder)->GetInt32(), 1);
  // Refused scripts are recorded too: three refusals and one run make four.
  EXPECT_EQ(page.runner.evaluated().size(), 4u);
}

// Both calls share the page's one holder. The inner Call sets its own triple and empties the
// holder while the outer script is still in apply; this works because the outer script has read
// its triple by then and sets its result only afterwards. With 2 as input, inner gives 3 and outer
// 30.
TEST(VariantCall, APageFunctionMayCallAnotherOneOnTheSamePage) {
  InMemoryScriptPage page(u"https://page.example/");
  auto inner = InMemoryVariant::MakeFunction([](const VariantPtr&, const VariantList& args) {
    return Variant::CreateInt(args.at(0)->GetInt32() + 1);
  });
  auto outer = InMemoryVariant::MakeFunction([&](const VariantPtr&, const VariantList& args) {
    VariantPtr step = inner->Call(nullptr, Variant::CreateArray({args.at(0)}), &page);
    // The -1 makes a failed inner call show up as a wrong number instead of a null dereference.
    return Variant::CreateInt(step ? step->GetInt32() * 10 : -1);
  });
  VariantPtr result = outer->Call(nullptr, Variant::CreateArray({Variant::CreateInt(2)}), &page);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetInt32(), 30);
  EXPECT_EQ(page.evaluated_scripts().size(), 2u);
}

// The stub is the first argument of invoke, the 0 in the call script. Its type counts as well as
// its value: a signed or unsigned integer 0 names the holder, while 0.0, false and the text 0 do
// not.
TEST(VariantCall, OnlyAnIntegerZeroNamesTheHolder) {
  InMemoryScriptPage page(u"https://page.example/");
  ObjectWrapperPtr holder = page.GetObjectHolder();
  struct Case {
    const char* name;
    VariantPtr stub;
    bool names_holder;
  };
  const Case cases[] = {
      {"integer 0", InMemoryVariant::Int(0), true},
      {"unsigned 0", InMemoryVariant::Uint(0), true},
      {"0.4", InMemoryVariant::Double(0.4), false},
      {"0.0", InMemoryVariant::Double(0.0), false},
      {"false", InMemoryVariant::Bool(false), false},
      {"text 0", InMemoryVariant::String(u"0"), false},
      {"integer 1", InMemoryVariant::Int(1), false},
      {"undefined", InMemoryVariant::Undefined(), false},
      {"null", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsObjectHolderStub(c.stub), c.names_holder);
    // The page's lookup must agree with the predicate: the holder itself for a stub that names it,
    // null for the others.
    EXPECT_EQ(page.FindWrapperForStub(c.stub), c.names_holder ? holder : nullptr);
  }
  // The script-number rule itself stays: 1 equals true, 0 equals 0.4.
  EXPECT_TRUE(VariantEquals(InMemoryVariant::Int(1), InMemoryVariant::Bool(true)));
  // This is why the stub check cannot rest on VariantEquals: 0.4 would then name the holder.
  EXPECT_TRUE(VariantEquals(InMemoryVariant::Int(0), InMemoryVariant::Double(0.4)));
}

// The variant made from a node leads back to that same node. Other kinds of value give null, and
// so does an array that contains a node's variant, since GetDomNode does not look inside a list.
TEST(VariantCall, ADomNodeValueGivesItsNode) {
  DomDocumentPtr document = DomDocument::ParseHtml("<html><body><img id='a'><p>t</p></body></html>",
                                                   u"https://page.example/", 0);
  ASSERT_TRUE(document);
  DomNodePtr image = document->GetElementById(u"a");
  ASSERT_TRUE(image);
  VariantPtr value = image->ToVariant();
  ASSERT_TRUE(value);
  EXPECT_EQ(value->GetDomNode(), image);
  EXPECT_EQ(value->GetDomNode()->GetNodeName(), u"img");

  const VariantPtr others[] = {InMemoryVariant::Object(), InMemoryVariant::Int(0),
                               InMemoryVariant::String(u"img"), Variant::CreateArray({value})};
  for (const VariantPtr& other : others) {
    SCOPED_TRACE(other->GetType());
    EXPECT_EQ(other->GetDomNode(), nullptr);
  }
}

}  // namespace
}  // namespace tesselo
