/*
 * Drives a property group and its script side together: the group hands a face to a handler's
 * setPropertyGroup, script calls on that face read and change the group, and changes travel back
 * to listener functions. Method invocations go the other way, to a delegate object that answers
 * through a "done" function passed as its last argument. The tests cover how the change mode
 * depends on the calling page, and how a waiting invocation ends when its group or page goes. The
 * last fixture has the handler arrive late, through a process-wide lookup, so work has to wait for
 * it.
 */
#include "core/feeds/javascript_property_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/foundation/in_memory_variant.h"
#include "feeds/script_values.h"
#include "foundation/property_group_test_util.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

constexpr char16 kUntrustedUrl[] = u"https://example.org/page";
constexpr char16 kTrustedPageUrl[] = u"https://www.vistrama.com/page";

using testing_support::Int;
using testing_support::Str;
// Function calls take their arguments as one array variant. The same helper builds the array value
// that a "done" call passes as a single argument.
VariantPtr Args(const VariantList& items) { return Variant::CreateArray(items); }

// What a page-script listener heard.
struct Heard {
  string16 key;
  // Empty when the listener was given a null value, which is how a removal arrives; an empty
  // string would be a real value.
  std::optional<string16> value;
  // The raw number script receives: the tests expect 0 for kChangeExternal, 1 for
  // kChangeInitialize and 2 for a setProperty call from an untrusted page.
  int mode;
  bool operator==(const Heard&) const = default;
};

// A site script's handler object: it keeps the face it is given.
class ScriptSide {
 public:
  explicit ScriptSide(const string16& url) : page(url), handler(InMemoryVariant::Object()) {
    // The function captures this object, so it must not run after the ScriptSide is gone. Each
    // group built with this handler overwrites face, so a test with two groups has to save the
    // first face before making the second.
    handler->SetProperty(u"setPropertyGroup", InMemoryVariant::MakeFunction(
                                                  [this](const VariantPtr&, const VariantList& a) {
                                                    face = a.at(0);
                                                    return VariantPtr();
                                                  }));
  }

  // Calls a face method as page script does.
  VariantPtr Call(const VariantPtr& stub, const string16& method, const VariantList& args) {
    // The face is passed both as the object to look the method up on and as the receiver. The page
    // goes along as the caller, and its URL is what the change mode tests vary.
    VariantPtr function = stub->GetProperty(method);
    EXPECT_NE(function, nullptr) << "no method";
    // A missing method fails the expectation but returns null instead of calling through a null
    // pointer, so the test can run on.
    return function ? function->Call(stub, Args(args), &page) : nullptr;
  }
  VariantPtr Call(const string16& method, const VariantList& args) {
    return Call(face, method, args);
  }

  // A listener function that records what it hears.
  VariantPtr Listener(std::vector<Heard>* log) {
    // Only the pointer to the log is captured, so the log must outlive every call of this
    // function. Arguments 1, 2 and 3 are key, value and mode; argument 0 is not looked at.
    return InMemoryVariant::MakeFunction([log](const VariantPtr&, const VariantList& a) {
      std::optional<string16> value;
      if (a.at(2)) value = a[2]->GetString();
      log->push_back({a.at(1)->GetString(), value, a.at(3)->GetInt32()});
      return VariantPtr();
    });
  }

  InMemoryScriptPage page;
  InMemoryVariantPtr handler;
  VariantPtr face;
};

TEST(JavaScriptPropertyGroup, WithoutHandlerItStoresAndPassesNothingOn) {
  JavaScriptPropertyGroup group(string16(), nullptr);
  group.Set(u"k", u"v", PropertyGroup::kChangeExternal);
  string16 value;
  EXPECT_TRUE(group.Get(u"k", &value));
  EXPECT_EQ(value, u"v");
  int finished = 0;
  // A non-null start value, never dereferenced. Without it the null check below would also pass if
  // the callback had never stored anything.
  MethodResult* seen = reinterpret_cast<MethodResult*>(&finished);
  group.InvokeMethod(new MethodInvocation(u"share", {}, {}, [&](MethodResult* result) {
    ++finished;
    seen = result;
  }));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(seen, nullptr);
}

TEST(JavaScriptPropertyGroup, HandlerGetsTheFaceAndItsMethodsWork) {
  ScriptSide script(kUntrustedUrl);
  JavaScriptPropertyGroup group(script.handler, script.page.page_id(), nullptr);
  ASSERT_NE(script.face, nullptr);
  // Wrapping the same script face again must give the very same variant, so script can compare
  // faces by identity.
  EXPECT_EQ(script.face, script.page.WrapObject(group.wrapper()->GetScriptFace()));
  std::vector<Heard> heard;
  script.Call(u"addEventListener", {script.Listener(&heard)});

  // setProperty stores and reports with mode 2; the same again does nothing.
  script.Call(u"setProperty", {Str(u"k"), Str(u"v")});
  script.Call(u"setProperty", {Str(u"k"), Str(u"v")});
  EXPECT_EQ(heard, (std::vector<Heard>{{u"k", u"v", 2}}));
  string16 value;
  EXPECT_TRUE(group.Get(u"k", &value));
  EXPECT_EQ(value, u"v");

  // Wrong shapes do nothing.
  script.Call(u"setProperty", {Str(u"x")});
  script.Call(u"setProperty", {Str(u"x"), Int(3)});
  script.Call(u"removeProperty", {Int(1)});
  EXPECT_FALSE(group.Get(u"x", &value));

  struct GetCase {
    const char* name;
    VariantList args;
    // No answer stands for a null variant, which is what a missing key and a malformed call both
    // give.
    std::optional<string16> answer;
  };
  const GetCase gets[] = {
      {"present", {Str(u"k")}, u"v"},
      {"missing", {Str(u"absent")}, std::nullopt},
      {"two arguments", {Str(u"k"), Str(u"k")}, std::nullopt},
      {"number key", {Int(1)}, std::nullopt},
  };
  for (const GetCase& c : gets) {
    SCOPED_TRACE(c.name);
    VariantPtr answer = script.Call(u"getProperty", c.args);
    if (c.answer) {
      ASSERT_NE(answer, nullptr);
      EXPECT_EQ(answer->GetString(), *c.answer);
    } else {
      EXPECT_EQ(answer, nullptr);
    }
  }

  script.Call(u"removeProperty", {Str(u"k")});
  EXPECT_FALSE(group.Get(u"k", &value));
  EXPECT_EQ(heard.back(), (Heard{u"k", std::nullopt, 2}));

  // Engine-side changes reach script with their own mode.
  group.Set(u"e", u"1", PropertyGroup::kChangeInitialize);
  EXPECT_EQ(heard.back(), (Heard{u"e", u"1", 1}));
}

TEST(JavaScriptPropertyGroup, ListenersAddedTwiceHearTwiceAndLeaveOneAtATime) {
  ScriptSide script(kUntrustedUrl);
  JavaScriptPropertyGroup group(script.handler, script.page.page_id(), nullptr);
  std::vector<Heard> heard;
  VariantPtr listener = script.Listener(&heard);
  script.Call(u"addEventListener", {listener});
  script.Call(u"addEventListener", {listener});
  script.Call(u"addEventListener", {nullptr});  // an empty listener is not added
  group.Set(u"a", u"1", PropertyGroup::kChangeInternal);
  // Two registrations of one function give two entries for one change. One removal leaves one
  // registration, so the next change brings the total to 2 + 1 = 3, and after the second removal
  // it stays at 3.
  EXPECT_EQ(heard.size(), 2u);
  script.Call(u"removeEventListener", {listener});
  group.Set(u"a", u"2", PropertyGroup::kChangeInternal);
  EXPECT_EQ(heard.size(), 3u);
  script.Call(u"removeEventListener", {listener});
  group.Set(u"a", u"3", PropertyGroup::kChangeInternal);
  EXPECT_EQ(heard.size(), 3u);
}

TEST(JavaScriptPropertyGroup, OnlyTrustedPagesChooseTheChangeMode) {
  testing_support::ScopedVendorHosts vendor_hosts;
  struct Case {
    const char16* url;
    int asked;
    PropertyGroup::ChangeMode expected;
  };
  // Host and scheme both count: the vendor host over http is treated like a foreign page. Even a
  // trusted page gets kChangeInternal when it asks for a mode outside the known ones, such as 9.
  const Case cases[] = {
      {kUntrustedUrl, 0, PropertyGroup::kChangeInternal},
      {kUntrustedUrl, 1, PropertyGroup::kChangeInternal},
      {u"http://www.vistrama.com/", 0, PropertyGroup::kChangeInternal},
      {kTrustedPageUrl, 0, PropertyGroup::kChangeExternal},
      {kTrustedPageUrl, 1, PropertyGroup::kChangeInitialize},
      {kTrustedPageUrl, 9, PropertyGroup::kChangeInternal},
  };
  for (const Case& c : cases) {
    // This compares pointers, not text. It works because the table stores the constant itself, and
    // it prints 1 for the trusted page and 0 for the others.
    SCOPED_TRACE(testing::Message()
                 << "mode " << c.asked << " from " << (c.url == kTrustedPageUrl));
    ScriptSide script(c.url);
    JavaScriptPropertyGroup group(script.handler, script.page.page_id(), nullptr);
    ChangeRecorder recorder(&group);
    // The mode is the third argument here but the second for removeProperty. The value must be set
    // first, so that the removal has something to remove and a second change is recorded.
    script.Call(u"setProperty", {Str(u"com.vistrama.favorite"), Str(u"true"), Int(c.asked)});
    script.Call(u"removeProperty", {Str(u"com.vistrama.favorite"), Int(c.asked)});
    ASSERT_EQ(recorder.changes().size(), 2u);
    EXPECT_EQ(recorder.changes()[0].mode, c.expected);
    EXPECT_EQ(recorder.changes()[1].mode, c.expected);
  }
}

TEST(JavaScriptPropertyGroup, ParentFaceComesFromTheParentWrapper) {
  ScriptSide script(kUntrustedUrl);
  JavaScriptPropertyGroup parent(script.handler, script.page.page_id(), nullptr);
  // Saved now because building the child calls the same handler again and replaces script.face.
  VariantPtr parent_face = script.face;
  JavaScriptPropertyGroup child(script.handler, script.page.page_id(), parent.wrapper());
  VariantPtr child_face = script.face;
  ASSERT_NE(child_face, parent_face);
  EXPECT_EQ(script.Call(child_face, u"getParentPropertyGroup", {}), parent_face);
  EXPECT_EQ(script.Call(parent_face, u"getParentPropertyGroup", {}), nullptr);
}

// An invocation answered by the delegate.
class Invocations : public testing::Test {
 protected:
  Invocations() : script(kUntrustedUrl), delegate(InMemoryVariant::Object()) {
    group =
        std::make_unique<JavaScriptPropertyGroup>(script.handler, script.page.page_id(), nullptr);
    delegate->SetProperty(
        u"share", InMemoryVariant::MakeFunction([this](const VariantPtr&, const VariantList& args) {
          // Keeping the arguments keeps the trailing "done" function, so a test can answer long
          // after the delegate has returned. The null return value is not the answer.
          delegate_args = args;
          return VariantPtr();
        }));
    // This has to follow the creation of the group, since script.face is only set by then.
    script.Call(u"setCallMethodDelegate", {delegate});
  }

  void Invoke(const string16& name) {
    group->InvokeMethod(
        new MethodInvocation(name, {u"one", u"two"}, {}, [this](MethodResult* result) {
          ++finished;
          // Copied so that a test can compare it after the callback. On null the old value stays,
          // and got_result alone tells the two cases apart.
          if (result) this->result = *result;
          got_result = result != nullptr;
        }));
  }

  void Done(const VariantList& args) {
    // Calling back() on an empty list would be undefined, so this leaves Done when the delegate
    // was never called.
    ASSERT_FALSE(delegate_args.empty());
    delegate_args.back()->Call(nullptr, Args(args), &script.page);
  }

  ScriptSide script;
  InMemoryVariantPtr delegate;
  // Held by pointer so that a test can destroy the group while an invocation still waits.
  std::unique_ptr<JavaScriptPropertyGroup> group;
  VariantList delegate_args;
  int finished = 0;
  bool got_result = false;
  MethodResult result;
};

TEST_F(Invocations, DoneFormsGiveValuesNamedValuesOrNothing) {
  auto object = InMemoryVariant::Object();
  object->SetProperty(u"x", Str(u"1"));
  object->SetProperty(u"y", nullptr);
  struct Case {
    const char* name;
    VariantList doneArgs;
    bool hasResult;
    std::vector<string16> values;
    std::map<string16, string16> named;
  };
  // A null inside an array or object becomes an empty string and keeps its place or name, while a
  // null as the sole argument means no result. A bare value such as 7 becomes a one-element list
  // holding "7".
  const Case cases[] = {
      {"array", {Args({Str(u"a"), Str(u"b"), nullptr})}, true, {u"a", u"b", u""}, {}},
      {"object", {object}, true, {}, {{u"x", u"1"}, {u"y", u""}}},
      {"number", {Int(7)}, true, {u"7"}, {}},
      {"no argument", {}, false, {}, {}},
      {"two arguments", {Str(u"a"), Str(u"b")}, false, {}, {}},
      {"empty value", {nullptr}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    finished = 0;
    // Needed because a null result leaves this member untouched: the "7" of the number case would
    // otherwise still be there in the "no argument" case.
    result = MethodResult();
    Invoke(u"share");
    // The two invocation arguments plus "done".
    ASSERT_EQ(delegate_args.size(), 3u);
    EXPECT_EQ(delegate_args[0]->GetString(), u"one");
    EXPECT_EQ(delegate_args[1]->GetString(), u"two");
    EXPECT_EQ(finished, 0);
    Done(c.doneArgs);
    Done({Str(u"again")});  // only the first call acts
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(got_result, c.hasResult);
    EXPECT_EQ(result.values, c.values);
    EXPECT_EQ(result.namedValues, c.named);
  }
}

TEST_F(Invocations, NameTheDelegateLacksFinishesAtOnce) {
  Invoke(u"unknown");
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(got_result);
  // The delegate's "share" function must not have been called in place of the unknown name.
  EXPECT_TRUE(delegate_args.empty());
}

TEST_F(Invocations, WaitingInvocationFinishesWhenTheGroupGoes) {
  Invoke(u"share");
  EXPECT_EQ(finished, 0);
  group.reset();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(got_result);
  Done({Str(u"late")});  // the page calls "done" after all: nothing happens
  EXPECT_EQ(finished, 1);
}

TEST(JavaScriptPropertyGroupPage, WaitingInvocationFinishesWhenThePageGoes) {
  auto script = std::make_unique<ScriptSide>(kUntrustedUrl);
  JavaScriptPropertyGroup group(script->handler, script->page.page_id(), nullptr);
  // The test keeps its own reference past script.reset(), so the invocation ends because the page
  // goes and not because the delegate was released. Its function never calls "done".
  auto delegate = InMemoryVariant::Object();
  delegate->SetProperty(u"share",
                        InMemoryVariant::MakeFunction(
                            [](const VariantPtr&, const VariantList&) { return VariantPtr(); }));
  script->Call(u"setCallMethodDelegate", {delegate});
  int finished = 0;
  group.InvokeMethod(new MethodInvocation(u"share", {}, {}, [&](MethodResult* r) {
    EXPECT_EQ(r, nullptr);
    ++finished;
  }));
  EXPECT_EQ(finished, 0);
  script.reset();  // the page and its script objects are gone
  EXPECT_EQ(finished, 1);
  // Later invocations find no page and finish at once.
  group.InvokeMethod(new MethodInvocation(u"share", {}, {}, [&](MethodResult*) { ++finished; }));
  EXPECT_EQ(finished, 2);
}

// A handler found by URL through the page handlers.
class HandlerByUrl : public testing::Test {
 protected:
  HandlerByUrl() : script(kUntrustedUrl) {
    PropertyGroupHandlerLookup lookup;
    // Reports that no handler is at hand, which forces the group to go through request.
    lookup.find = [](const string16&, VariantPtr*, int*, std::shared_ptr<JavaScriptPageHandler>*) {
      return false;
    };
    // Records the URL and keeps the callback, so each test decides when, or whether, the handler
    // arrives.
    lookup.request = [this](const string16& url, ScriptObjectLookup::Ready ready) {
      requested.push_back(url);
      this->ready = std::move(ready);
    };
    previous_lookup = JavaScriptPropertyGroupWrapper::SetHandlerLookup(lookup);
  }
  // The process's lookup comes back (it is installed once, so later tests
  // depend on it).
  ~HandlerByUrl() override {
    JavaScriptPropertyGroupWrapper::SetHandlerLookup(std::move(previous_lookup));
  }

  PropertyGroupHandlerLookup previous_lookup;

  ScriptSide script;
  std::vector<string16> requested;
  ScriptObjectLookup::Ready ready;
};

TEST_F(HandlerByUrl, WorkWaitsForTheHandlerAndModeOneStartsNoSearch) {
  JavaScriptPropertyGroup group(u"https://example.org/handler", nullptr);
  group.Set(u"init", u"1", PropertyGroup::kChangeInitialize);
  // Setting with kChangeInitialize stores the value without asking for a handler. The first
  // kChangeExternal below asks, and the second joins the same pending request, so one URL is
  // recorded.
  EXPECT_TRUE(requested.empty());
  group.Set(u"a", u"1", PropertyGroup::kChangeExternal);
  group.Set(u"b", u"2", PropertyGroup::kChangeExternal);
  EXPECT_EQ(requested, (std::vector<string16>{u"https://example.org/handler"}));

  // The handler adds its listener as soon as it gets the face; the waiting
  // changes then reach it in order.
  std::vector<Heard> heard;
  VariantPtr listener = script.Listener(&heard);
  // Replaces the function installed by ScriptSide, and must do so before ready runs, because the
  // group hands over its face then.
  script.handler->SetProperty(
      u"setPropertyGroup",
      InMemoryVariant::MakeFunction([&](const VariantPtr&, const VariantList& a) {
        script.face = a.at(0);
        script.Call(u"addEventListener", {listener});
        return VariantPtr();
      }));
  ready(script.handler, script.page.page_id(), nullptr);
  // "init" is absent: the listener hears just the two changes made with kChangeExternal, each once
  // and with mode 0.
  EXPECT_EQ(heard, (std::vector<Heard>{{u"a", u"1", 0}, {u"b", u"2", 0}}));
  EXPECT_EQ(group.wrapper()->handlerObject(), script.handler);
}

TEST_F(HandlerByUrl, InvocationsWaitingForAHandlerFinishWhenTheGroupGoes) {
  int finished = 0;
  {
    JavaScriptPropertyGroup group(u"https://example.org/handler", nullptr);
    group.InvokeMethod(new MethodInvocation(u"share", {}, {}, [&](MethodResult* r) {
      EXPECT_EQ(r, nullptr);
      ++finished;
    }));
    EXPECT_EQ(requested.size(), 1u);
    EXPECT_EQ(finished, 0);
  }
  // Leaving the block destroyed the group, which finished the invocation with a null result
  // although no handler ever came.
  EXPECT_EQ(finished, 1);
  // The page load answers after the group went: nothing happens.
  ready(script.handler, script.page.page_id(), nullptr);
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace tesselo
