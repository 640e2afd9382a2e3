#include "host/gecko/web_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/foundation/in_memory_variant.h"
#include "host/gecko/in_memory_page_script.h"

namespace tesselo {
namespace {

class LaunchableRecorder : public WebPage::Delegate {
 public:
  void OnLaunchableChanged(WebPage* page) override { calls.push_back(page); }
  std::vector<WebPage*> calls;
};

// A stub builder that counts its calls and hands out plain objects.
struct CountingStubBuilder {
  explicit CountingStubBuilder(WebPage* page) {
    auto builder = InMemoryVariant::Object();
    builder->SetProperty(u"buildStub2", InMemoryVariant::MakeFunction(
                                            [this](const VariantPtr&, const VariantList& args) {
                                              ++calls;
                                              lastArgs = args;
                                              return InMemoryVariant::Object();
                                            }));
    page->RegisterObject(u"stubBuilder", builder);
  }
  int calls = 0;
  VariantList lastArgs;
};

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
  EXPECT_EQ(delegate.calls, std::vector<WebPage*>{&page}) << "told once that the page exists";
  page.SetLaunchable(true, false);
  page.SetLaunchable(true, false);
  EXPECT_EQ(delegate.calls.size(), 2u) << "an unchanged value is not told";
  EXPECT_EQ(WebPage::FindById(page.page_id()), &page);

  page.set_delegate(nullptr);
  page.SetLaunchable(false, true);
  EXPECT_EQ(delegate.calls.size(), 2u);
}

TEST(WebPageTest, RegisteredObjectsReachWaitersOnceAndFirstRegistrationWins) {
  WebPage page(u"https://a.example/", nullptr, nullptr);
  std::vector<VariantPtr> seen;
  page.WhenObjectAvailable(u"pageHandler", [&](const VariantPtr& v) { seen.push_back(v); });
  page.WhenObjectAvailable(u"pageHandler", [&](const VariantPtr& v) { seen.push_back(v); });

  page.RegisterObject(u"pageHandler", nullptr);
  EXPECT_TRUE(seen.empty()) << "a null value registers nothing";

  VariantPtr first = InMemoryVariant::Object();
  page.RegisterObject(u"pageHandler", first);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], first);
  EXPECT_EQ(seen[1], first);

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
  VariantPtr holder_stub = page.GetObject(u"objectHolder");
  ASSERT_TRUE(holder_stub);
  EXPECT_EQ(holder_stub->GetType(), Variant::kTypeInt32);
  EXPECT_EQ(holder_stub->GetInt32(), 0);

  ObjectWrapperPtr holder = page.GetBuiltin(u"objectHolder");
  ASSERT_TRUE(holder);
  VariantPtr value = Variant::CreateString(u"kept");
  holder->GetMethod(u"set")(Variant::CreateArray({value}));
  EXPECT_EQ(holder->GetMethod(u"get")(Variant::CreateArray({})), value);
  EXPECT_EQ(page.GetHeldValue(), value);
}

TEST(WebPageTest, StubsAreBuiltOncePerObjectAndPage) {
  WebPage page(u"https://a.example/", nullptr, nullptr);
  WebPage other(u"https://b.example/", nullptr, nullptr);
  CountingStubBuilder builder(&page);
  CountingStubBuilder other_builder(&other);

  ObjectWrapperPtr object = ObjectWrapper::Create();
  object->AddMethod(u"zeta", [](const VariantPtr&) { return VariantPtr(); });
  object->AddMethod(u"alpha", [](const VariantPtr&) { return VariantPtr(); });
  object->AddProperty(u"changed", [](const VariantPtr&) {});

  VariantPtr stub = WebPage::WrapObject(object, &page);
  ASSERT_TRUE(stub);
  EXPECT_EQ(WebPage::WrapObject(object, &page), stub);
  EXPECT_EQ(builder.calls, 1);
  ASSERT_EQ(builder.lastArgs.size(), 2u);
  EXPECT_EQ(Strings(builder.lastArgs[0]), (std::vector<string16>{u"alpha", u"zeta"}));
  EXPECT_EQ(Strings(builder.lastArgs[1]), (std::vector<string16>{u"changed"}));
  EXPECT_EQ(page.FindWrapperForStub(stub), object);

  VariantPtr other_stub = WebPage::WrapObject(object, &other);
  EXPECT_EQ(other_builder.calls, 1);
  EXPECT_NE(other_stub, stub);
  EXPECT_EQ(WebPage::WrapObject(object, nullptr), nullptr);

  object.reset();
  EXPECT_EQ(page.FindWrapperForStub(stub), nullptr) << "the engine object is gone";
}

TEST(WebPageTest, WithoutAStubBuilderThereAreNoStubs) {
  WebPage page(u"https://a.example/", nullptr, nullptr);
  page.SetBuiltin(u"cookieJar", ObjectWrapper::Create());
  EXPECT_EQ(page.GetObject(u"cookieJar"), nullptr);
  EXPECT_EQ(WebPage::WrapObject(ObjectWrapper::Create(), &page), nullptr);
}

TEST(WebPageTest, BuiltinsAreStubbedThroughTheStubBuilder) {
  WebPage page(u"https://a.example/", nullptr, nullptr);
  CountingStubBuilder builder(&page);
  page.SetBuiltin(u"cookieJar", ObjectWrapper::Create());
  VariantPtr stub = page.GetObject(u"cookieJar");
  ASSERT_TRUE(stub);
  EXPECT_EQ(page.GetObject(u"cookieJar"), stub);
  EXPECT_EQ(builder.calls, 1);
}

TEST(WebPageTest, PageScriptStubsCallTheirEngineObject) {
  auto page = std::make_unique<WebPage>(u"https://a.example/", nullptr, nullptr);
  InstallInMemoryPageScript(page.get());

  std::vector<string16> heard;
  ObjectWrapperPtr listener = ObjectWrapper::Create();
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
  AddScriptEventListener(target, u"change", listener, u"onChange", page.get());
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered_event, u"change");
  registered->Call(target, Variant::CreateArray({Variant::CreateString(u"hello")}), page.get());
  EXPECT_EQ(heard, (std::vector<string16>{u"hello"}));

  VariantPtr stub = WebPage::WrapObject(listener, page.get());
  VariantPtr twice = stub->GetProperty(u"twice");
  ASSERT_TRUE(twice);
  EXPECT_EQ(
      twice->Call(stub, Variant::CreateArray({Variant::CreateInt(21)}), page.get())->GetInt32(),
      42);

  // Once the engine object is gone its stub does nothing.
  listener.reset();
  registered->Call(target, Variant::CreateArray({Variant::CreateString(u"late")}), page.get());
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
}  // namespace tesselo
