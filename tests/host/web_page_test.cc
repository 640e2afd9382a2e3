/*
 * Exercises WebPage: how named objects are registered, awaited and looked up, how engine objects
 * become script stubs, and how calls to page functions travel through the page's holder. Stubs are
 * made by the page's own script side, which is either the counting builder below or what
 * InstallInMemoryPageScript sets up. Page script needs a document, so tests that run it or expect
 * new stubs call GiveWebPageADocument first and ask for stubs afterwards. FindWrapperForStub leads
 * back from a stub to its engine object for as long as that object lives. The usage log, cookie
 * jar and service configuration are shared beyond one page, so tests that touch them put them
 * back.
 */
#include "host/gecko/web_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/in_memory_variant.h"
#include "core/foundation/trusted_url.h"
#include "core/render/stats_log.h"
#include "host/gecko/cookie_jar.h"
#include "host/gecko/in_memory_page_script.h"
#include "support/service_config.h"
#include "support/utf_text.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

// Keeps the page of every notice in order, so a test can check both how many came and from whom.
// The pointers are not owned and serve only for comparison.
class LaunchableRecorder : public WebPage::Delegate {
 public:
  void OnLaunchableChanged(WebPage* page) override { calls.push_back(page); }
  std::vector<WebPage*> calls;
};

// A stub builder that counts its calls and hands out plain objects.
struct CountingStubBuilder {
  // The registered function captures this, so the builder must stay at its address for as long as
  // the page may still build stubs.
  explicit CountingStubBuilder(WebPage* page) {
    auto builder = InMemoryVariant::Object();
    builder->SetProperty(u"buildStub2", InMemoryVariant::MakeFunction(
                                            [this](const VariantPtr&, const VariantList& args) {
                                              ++calls;
                                              // Only the latest call's arguments survive. A test
                                              // that wraps several objects must check them before
                                              // the next one is built, or expect those of the
                                              // last.
                                              lastArgs = args;
                                              // Each call makes a new object, so two equal stubs
                                              // in a test prove that the page reused one instead
                                              // of building again.
                                              return InMemoryVariant::Object();
                                            }));
    page->RegisterObject(u"stubBuilder", builder);
  }
  int calls = 0;
  VariantList lastArgs;
};

// A page's script runs only once the page has its document.
void GiveWebPageADocument(WebPage* page) {
  // The markup itself is never checked; what matters is that the page has a document at all.
  page->SetDocument(DomDocument::ParseHtml(
      "<html><head><title>t</title></head><body><p>x</p></body></html>", page->url(), 0));
}

// Turns a script array into a list that can be compared whole. A null array gives an empty list,
// but each element must be non-null because its text is read directly.
std::vector<string16> Strings(const VariantPtr& array) {
  std::vector<string16> out;
  for (size_t i = 0; array && i < array->GetLength(); ++i) {
    out.push_back(array->GetElement(i)->GetString());
  }
  return out;
}

TEST(WebPageTest, DelegateHearsOfCreationAndOfChanges) {
  LaunchableRecorder delegate;
  WebPage page(u"https://a.example/", &delegate, nullptr);
  // The notice is sent from the constructor, so a delegate hears of the page before the creating
  // code has used it.
  EXPECT_EQ(delegate.calls, std::vector<WebPage*>{&page}) << "told once that the page exists";
  page.SetLaunchable(true, false);
  // The same pair of values again: one notice for creation plus one for the first change makes 2,
  // and this call adds none.
  page.SetLaunchable(true, false);
  EXPECT_EQ(delegate.calls.size(), 2u) << "an unchanged value is not told";
  EXPECT_EQ(WebPage::FindById(page.page_id()), &page);

  page.set_delegate(nullptr);
  // Both values differ from the earlier ones, so this is a real change; the count stays at 2 only
  // because no delegate is set.
  page.SetLaunchable(false, true);
  EXPECT_EQ(delegate.calls.size(), 2u);
}

TEST(WebPageTest, RegisteredObjectsReachWaitersOnceAndFirstRegistrationWins) {
  WebPage page(u"https://a.example/", nullptr, nullptr);
  std::vector<VariantPtr> seen;
  // Two waits for one name, both made before it exists. Each must be kept, as neither replaces the
  // other.
  page.WhenObjectAvailable(u"pageHandler", [&](const VariantPtr& v) { seen.push_back(v); });
  page.WhenObjectAvailable(u"pageHandler", [&](const VariantPtr& v) { seen.push_back(v); });

  // A null must not use up the waiters either: both are still pending and get their answer from
  // the next registration.
  page.RegisterObject(u"pageHandler", nullptr);
  EXPECT_TRUE(seen.empty()) << "a null value registers nothing";

  VariantPtr first = InMemoryVariant::Object();
  page.RegisterObject(u"pageHandler", first);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], first);
  EXPECT_EQ(seen[1], first);

  // A later object under a taken name is dropped. The waiters are not called again and lookups
  // keep returning the first, so script that already holds it never disagrees with later callers.
  page.RegisterObject(u"pageHandler", InMemoryVariant::Object());
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(page.GetObject(u"pageHandler"), first);

  // A later wait is answered at once.
  page.WhenObjectAvailable(u"pageHandler", [&](const VariantPtr& v) { seen.push_back(v); });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], first);
}

TEST(WebPageTest, ObjectHolderKeepsAValueAndIsNamedByZero) {
  WebPage page(u"https://a.example/", nullptr, nullptr);
  // The page has neither a document nor a stub builder here. The holder still has a script form
  // because that form is the plain integer 0, not a built stub.
  VariantPtr holder_stub = page.GetObject(u"objectHolder");
  ASSERT_TRUE(holder_stub);
  EXPECT_EQ(holder_stub->GetType(), Variant::kTypeInt32);
  EXPECT_EQ(holder_stub->GetInt32(), 0);

  // GetBuiltin gives the engine object behind a name, where GetObject gives what script sees of
  // it.
  ObjectWrapperPtr holder = page.GetBuiltin(u"objectHolder");
  ASSERT_TRUE(holder);
  VariantPtr value = Variant::CreateString(u"kept");
  // Wrapper methods take one array holding all arguments, so even a single value is put into one.
  holder->GetMethod(u"set")(Variant::CreateArray({value}));
  EXPECT_EQ(holder->GetMethod(u"get")(Variant::CreateArray({})), value);
  // GetHeldValue and the holder's own "get" read the same slot, which page function calls also
  // use.
  EXPECT_EQ(page.GetHeldValue(), value);
}

TEST(WebPageTest, StubsAreBuiltOncePerObjectAndPage) {
  WebPage page(u"https://a.example/", nullptr, nullptr);
  WebPage other(u"https://b.example/", nullptr, nullptr);
  GiveWebPageADocument(&page);
  GiveWebPageADocument(&other);
  CountingStubBuilder builder(&page);
  CountingStubBuilder other_builder(&other);

  ObjectWrapperPtr object = ObjectWrapper::Create();
  // Added in the order zeta, alpha, while the builder is expected to receive alpha, zeta: the
  // names are handed over sorted, not in order of insertion.
  object->AddMethod(u"zeta", [](const VariantPtr&) { return VariantPtr(); });
  object->AddMethod(u"alpha", [](const VariantPtr&) { return VariantPtr(); });
  object->AddProperty(u"changed", [](const VariantPtr&) {});

  VariantPtr stub = WebPage::WrapObject(object, &page);
  ASSERT_TRUE(stub);
  // The second wrap has to find the first stub. Building another would give script two different
  // objects for one engine object.
  EXPECT_EQ(WebPage::WrapObject(object, &page), stub);
  EXPECT_EQ(builder.calls, 1);
  ASSERT_EQ(builder.lastArgs.size(), 2u);
  // The builder's first argument lists the method names and its second the property names.
  EXPECT_EQ(Strings(builder.lastArgs[0]), (std::vector<string16>{u"alpha", u"zeta"}));
  EXPECT_EQ(Strings(builder.lastArgs[1]), (std::vector<string16>{u"changed"}));
  EXPECT_EQ(page.FindWrapperForStub(stub), object);

  // Stubs are remembered per page, so the same engine object gets a separate one here, made by
  // this page's builder.
  VariantPtr other_stub = WebPage::WrapObject(object, &other);
  EXPECT_EQ(other_builder.calls, 1);
  EXPECT_NE(other_stub, stub);
  // Without a page there is nobody to build the stub, and the answer is null.
  EXPECT_EQ(WebPage::WrapObject(object, nullptr), nullptr);

  // This drops the last reference. The page's link from stub to object must not own the object, or
  // the lookup would still find it.
  object.reset();
  EXPECT_EQ(page.FindWrapperForStub(stub), nullptr) << "the engine object is gone";
}

TEST(WebPageTest, WithoutAStubBuilderThereAreNoStubs) {
  WebPage page(u"https://a.example/", nullptr, nullptr);
  // The name is filled, yet both routes to a stub, by name and by direct wrap, give null instead
  // of failing.
  page.SetBuiltin(u"cookieJar", ObjectWrapper::Create());
  EXPECT_EQ(page.GetObject(u"cookieJar"), nullptr);
  EXPECT_EQ(WebPage::WrapObject(ObjectWrapper::Create(), &page), nullptr);
}

TEST(WebPageTest, BuiltinsAreStubbedThroughTheStubBuilder) {
  WebPage page(u"https://a.example/", nullptr, nullptr);
  GiveWebPageADocument(&page);
  CountingStubBuilder builder(&page);
  // An object set by hand takes the same route as any other wrapped object: the first lookup calls
  // the builder and the second returns the remembered stub.
  page.SetBuiltin(u"cookieJar", ObjectWrapper::Create());
  VariantPtr stub = page.GetObject(u"cookieJar");
  ASSERT_TRUE(stub);
  EXPECT_EQ(page.GetObject(u"cookieJar"), stub);
  EXPECT_EQ(builder.calls, 1);
}

TEST(WebPageTest, PageScriptStubsCallTheirEngineObject) {
  auto page = std::make_unique<WebPage>(u"https://a.example/", nullptr, nullptr);
  GiveWebPageADocument(page.get());
  InstallInMemoryPageScript(page.get());

  std::vector<string16> heard;
  ObjectWrapperPtr listener = ObjectWrapper::Create();
  // Captures heard by reference, so the list has to outlive every call that may still reach the
  // listener.
  listener->AddProperty(u"onChange", [&](const VariantPtr& args) {
    heard.push_back(args->GetElement(0)->GetString());
  });
  listener->AddMethod(u"twice", [](const VariantPtr& args) {
    return Variant::CreateInt(2 * args->GetElement(0)->GetInt32());
  });

  // A script object with an "addEventListener" that keeps what it is given.
  VariantPtr registered;
  string16 registered_event;
  auto target = InMemoryVariant::Object();
  target->SetProperty(u"addEventListener", InMemoryVariant::MakeFunction(
                                               [&](const VariantPtr&, const VariantList& args) {
                                                 registered_event = args.at(0)->GetString();
                                                 registered = args.at(1);
                                                 return VariantPtr();
                                               }));
  // Script's addEventListener receives the event name and, as its second argument, a function that
  // leads to the listener's onChange property.
  AddScriptEventListener(target, u"change", listener, u"onChange", page.get());
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered_event, u"change");
  // Plays the page firing the event: "hello" passes through the registered function into the
  // listener's property and ends up in heard.
  registered->Call(target, Variant::CreateArray({Variant::CreateString(u"hello")}), page.get());
  EXPECT_EQ(heard, (std::vector<string16>{u"hello"}));

  VariantPtr stub = WebPage::WrapObject(listener, page.get());
  VariantPtr twice = stub->GetProperty(u"twice");
  ASSERT_TRUE(twice);
  // A method's result comes back through the stub as well: 2 * 21 = 42.
  EXPECT_EQ(
      twice->Call(stub, Variant::CreateArray({Variant::CreateInt(21)}), page.get())->GetInt32(),
      42);

  // Once the engine object is gone its stub does nothing.
  listener.reset();
  // The function script kept still exists and can be called, but it does not keep the listener
  // alive. The call finds no object behind it, so heard stays at one entry.
  registered->Call(target, Variant::CreateArray({Variant::CreateString(u"late")}), page.get());
  EXPECT_EQ(heard.size(), 1u);
}

// A process-wide usage log whose page objects record the events reported
// to them; "getUuid" only for trusted pages, as the real log offers it.
class WebPageFakeStatsLog : public SharedStatsLog {
 public:
  std::shared_ptr<ObjectWrapper> CreateScriptObject(const string16& page_url) override {
    // One entry for each object made, which lets tests see when and how often a page asks for its
    // statistics object.
    made_for.push_back(page_url);
    ObjectWrapperPtr object = ObjectWrapper::Create();
    object->AddMethod(u"reportEvent", [this, page_url](const VariantPtr& args) {
      reported.push_back(page_url + u" " + args->GetElement(0)->GetString());
      return VariantPtr();
    });
    // Decided once, when the object is made. Other pages do not get a method that refuses; they
    // find no such property at all.
    if (IsTrustedUrl(page_url, false)) {
      object->AddMethod(u"getUuid", [](const VariantPtr&) { return Variant::CreateString(u"id"); });
    }
    return object;
  }
  std::vector<string16> made_for;
  std::vector<string16> reported;
};

// Calls the function `name` of a stub as page script would.
VariantPtr WebPageCallStub(const VariantPtr& stub, const string16& name, const VariantList& args,
                           WebPage* page) {
  // A missing stub or function gives null, so a failed lookup shows up in the caller's assertion
  // instead of as a crash.
  VariantPtr function = stub ? stub->GetProperty(name) : nullptr;
  return function ? function->Call(stub, Variant::CreateArray(args), page) : nullptr;
}

TEST(WebPageTest, BuiltinsAnswerThroughTheirStubs) {
  testing_support::ScopedVendorHosts vendor_hosts;
  WebPageFakeStatsLog stats;
  // Has to be installed before the page's first lookup of "stats", since the object is taken from
  // whichever log is installed at that moment.
  SharedStatsLog::ScopedInstall install(&stats);
  WebPage page(u"https://n.builtins.example/", nullptr, nullptr);
  GiveWebPageADocument(&page);
  InstallInMemoryPageScript(&page);

  VariantPtr holder = page.GetObject(u"objectHolder");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->GetType(), Variant::kTypeInt32);
  EXPECT_EQ(holder->GetInt32(), 0);

  VariantPtr stats_stub = page.GetObject(u"stats");
  ASSERT_TRUE(stats_stub);
  EXPECT_EQ(stats.made_for, std::vector<string16>{u"https://n.builtins.example/"});
  WebPageCallStub(stats_stub, u"reportEvent", {Variant::CreateString(u"opened")}, &page);
  EXPECT_EQ(stats.reported, std::vector<string16>{u"https://n.builtins.example/ opened"});
  EXPECT_EQ(stats_stub->GetProperty(u"getUuid"), nullptr) << "not on an untrusted page";

  VariantPtr jar = page.GetObject(u"cookieJar");
  ASSERT_TRUE(jar);
  // Stored for builtins.example and read below for n.builtins.example: a cookie of the parent
  // domain is found from a host under it.
  WebPageCallStub(jar, u"setCookie",
                  {Variant::CreateString(u"builtins.example"), Variant::CreateString(u"wp"),
                   Variant::CreateInt(0), Variant::CreateString(u"kept")},
                  &page);
  VariantPtr cookie = WebPageCallStub(
      jar, u"getCookie",
      {Variant::CreateString(u"n.builtins.example"), Variant::CreateString(u"wp")}, &page);
  ASSERT_TRUE(cookie);
  EXPECT_EQ(cookie->GetString(), u"kept");
  // The jar is shared by the whole process, so the cookie is removed before other tests can see
  // it. That the deletion succeeds also shows that the stub wrote to this jar.
  EXPECT_TRUE(CookieJar::Instance()->DeleteCookie(u"builtins.example", u"wp", true));

  ClientConfig record;
  ClientConfig_Custom* entry = record.add_custom();
  entry->set_name("webPageExperiment");
  entry->set_value("on");
  ASSERT_TRUE(testing_support::LoadServiceConfig(record));
  VariantPtr experiments = page.GetObject(u"experiments");
  VariantPtr value = WebPageCallStub(experiments, u"getExperimentValue",
                                     {Variant::CreateString(u"webPageExperiment")}, &page);
  // Reset before the assertions, because a failing ASSERT_TRUE leaves the test at once and the
  // configuration would stay loaded for later tests.
  testing_support::ResetServiceConfig();
  ASSERT_TRUE(value);
  EXPECT_EQ(value->GetString(), u"on");

  // A trusted page's statistics object offers the id.
  WebPage trusted(u"https://www.vistrama.com/", nullptr, nullptr);
  GiveWebPageADocument(&trusted);
  InstallInMemoryPageScript(&trusted);
  VariantPtr trusted_stats = trusted.GetObject(u"stats");
  VariantPtr id = WebPageCallStub(trusted_stats, u"getUuid", {}, &trusted);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->GetString(), u"id");
}

TEST(WebPageTest, EachBuiltinIsEnteredOnceAndStubbedOnce) {
  WebPageFakeStatsLog stats;
  SharedStatsLog::ScopedInstall install(&stats);
  WebPage page(u"https://a.example/", nullptr, nullptr);
  GiveWebPageADocument(&page);
  CountingStubBuilder builder(&page);
  int expected_calls = 0;
  for (const char16_t* name : {u"stats", u"cookieJar", u"experiments"}) {
    SCOPED_TRACE(testing_support::U8(name));
    // Fetched before the stub, so that the lookup at the end of the loop proves GetObject wrapped
    // this very object and not a second one.
    ObjectWrapperPtr object = page.GetBuiltin(name);
    ASSERT_TRUE(object);
    VariantPtr stub = page.GetObject(name);
    ASSERT_TRUE(stub);
    EXPECT_EQ(page.GetObject(name), stub);
    // Two GetObject calls for each name raise the count by one, so after the three names it stands
    // at 3.
    EXPECT_EQ(builder.calls, ++expected_calls) << "no second buildStub2";
    EXPECT_EQ(page.FindWrapperForStub(stub), object);
  }
  // "stats" was looked up three times, once by GetBuiltin and twice by GetObject, yet the log made
  // one object.
  EXPECT_EQ(stats.made_for.size(), 1u) << "entered once, lazily";
  // These are the arguments for "experiments", the last name of the loop.
  ASSERT_EQ(builder.lastArgs.size(), 2u);
  EXPECT_EQ(Strings(builder.lastArgs[0]), std::vector<string16>{u"getExperimentValue"});
  // The holder is never given to the stub builder.
  EXPECT_EQ(page.GetObject(u"objectHolder")->GetInt32(), 0);
  EXPECT_EQ(builder.calls, 3);

  // Without a usage log to report to there is no "stats".
  SharedStatsLog::ScopedInstall none(nullptr);
  WebPage other(u"https://b.example/", nullptr, nullptr);
  EXPECT_EQ(other.GetBuiltin(u"stats"), nullptr);
  EXPECT_TRUE(other.GetBuiltin(u"cookieJar"));
}

TEST(WebPageTest, OnlyAnIntegerZeroFindsTheHolder) {
  WebPage page(u"https://a.example/", nullptr, nullptr);
  GiveWebPageADocument(&page);
  CountingStubBuilder builder(&page);
  ObjectWrapperPtr holder = page.GetBuiltin(u"objectHolder");
  ASSERT_TRUE(holder);
  ObjectWrapperPtr object = ObjectWrapper::Create();
  VariantPtr stub = WebPage::WrapObject(object, &page);
  ASSERT_TRUE(stub);
  struct Case {
    const char* name;
    VariantPtr stub;
    ObjectWrapperPtr found;
  };
  // The value's type decides, not what it converts to: 0.4 cut to an integer would also be 0, and
  // so might false or the text "0". Signed and unsigned zero both count as the holder.
  const Case cases[] = {
      {"integer 0", InMemoryVariant::Int(0), holder},
      {"unsigned 0", InMemoryVariant::Uint(0), holder},
      {"0.4", InMemoryVariant::Double(0.4), nullptr},
      {"false", InMemoryVariant::Bool(false), nullptr},
      {"text 0", InMemoryVariant::String(u"0"), nullptr},
      {"integer 1", InMemoryVariant::Int(1), nullptr},
      {"another object", InMemoryVariant::Object(), nullptr},
      {"null", nullptr, nullptr},
      {"the object's stub", stub, object},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page.FindWrapperForStub(c.stub), c.found);
  }
}

TEST(WebPageTest, CallsRunThePageFunctionThroughTheHolder) {
  WebPage page(u"https://a.example/gallery", nullptr, nullptr);
  auto self = InMemoryVariant::Object();
  auto add =
      InMemoryVariant::MakeFunction([&](const VariantPtr& this_object, const VariantList& args) {
        // Shows that the caller's object arrives as the function's this, carried there by the
        // script's apply.
        EXPECT_EQ(this_object, self);
        return Variant::CreateInt(args.at(0)->GetInt32() + args.at(1)->GetInt32());
      });
  const VariantPtr args = Variant::CreateArray({Variant::CreateInt(2), Variant::CreateInt(3)});

  // No document yet: no script runs.
  EXPECT_EQ(add->Call(self, args, &page), nullptr);
  EXPECT_TRUE(page.evaluated_scripts().empty());
  EXPECT_EQ(page.GetHeldValue(), nullptr);

  GiveWebPageADocument(&page);
  // Call puts function, this and arguments into the holder as one array. The script fetches it
  // with 'get', runs a[0].apply(a[1], a[2]) and stores the result with 'set', from where Call
  // takes it: 2 + 3 = 5.
  VariantPtr sum = add->Call(self, args, &page);
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->GetInt32(), 5);
  ASSERT_EQ(page.evaluated_scripts().size(), 1u);
  // Refers into the page's list, to which a later Call adds, so it is read before the next one.
  const EvaluatedPageScript& run = page.evaluated_scripts()[0];
  EXPECT_EQ(run.text,
            u"(function() {    var c = new TesseloContext();    c.document = document;    var a = "
            u"c.invoke(0, 'get', null);    c.invoke(0, 'set', a[0].apply(a[1], a[2]));})();");
  EXPECT_EQ(run.sourceName, u"vistrama");
  EXPECT_EQ(run.firstLine, 1);
  EXPECT_EQ(run.principal, u"https://a.example/gallery");
  // The result is taken out, not just read, so nothing of one call remains for the next.
  EXPECT_EQ(page.GetHeldValue(), nullptr);

  // The throw comes before the script reaches 'set', so the holder still has the call's own array
  // at that point and Call must clear it. The count of 2 scripts shows that the function really
  // was tried.
  EXPECT_EQ(InMemoryVariant::MakeThrowingFunction()->Call(self, args, &page), nullptr);
  EXPECT_EQ(page.GetHeldValue(), nullptr) << "a failed call leaves the holder empty";
  EXPECT_EQ(page.evaluated_scripts().size(), 2u);

  // A page whose "objectHolder" is something else evaluates nothing.
  WebPage other(u"https://b.example/", nullptr, nullptr);
  GiveWebPageADocument(&other);
  // The replacement has no "get" or "set" for the script to use, so Call gives up before
  // evaluating anything.
  other.SetBuiltin(u"objectHolder", ObjectWrapper::Create());
  EXPECT_EQ(add->Call(self, args, &other), nullptr);
  EXPECT_TRUE(other.evaluated_scripts().empty());
}

}  // namespace
}  // namespace tesselo
