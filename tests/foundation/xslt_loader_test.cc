/*
 * Tests the two layers that turn an XSLT sheet into output. The first group compiles parsed sheets
 * directly and checks parameters, failure, work limits and isolation from files and network. The
 * second drives the loader, which expands a URL, fetches the sheet, merges its includes and then
 * tells its listeners. There a fake fetcher serves remote sheets from a map and local ones from a
 * temporary folder, and it counts requests. Its remote answers arrive through the main queue, so a
 * test has to pump that queue before it looks at the result.
 */
#include "core/foundation/xslt_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/document_fetcher.h"
#include "core/foundation/locale.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/utf.h"
#include "core/foundation/xsl_transform.h"
#include "file_fetcher_for_tests.h"
#include "main_queue_pump.h"
#include "support/temp_dir.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::U8;

// Left without its closing bracket so that Sheet can add namespace declarations to the same tag.
const std::string kXslOpen =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'";

std::string Sheet(const std::string& body, const std::string& extra_namespaces = "") {
  return kXslOpen + extra_namespaces + ">" + body + "</xsl:stylesheet>";
}

// ---- the compiled transform ----

TEST(XslTransformTest, LayoutParametersArriveAsLiteralStrings) {
  // Two parameters carry the layout prefix and one does not. Once a sheet declares prefixed ones,
  // only those are reported and can be set.
  DomDocumentPtr sheet = DomDocument::ParseXml(
      Sheet("<xsl:param name='lay:width'/><xsl:param name='lay:title'/><xsl:param name='other'/>"
            "<xsl:template match='/'><out w='{$lay:width}' t='{$lay:title}' o='{$other}'/>"
            "</xsl:template>",
            " xmlns:lay='http://schemas.vistrama.com/layout/2008'"),
      string16(), 0);
  ASSERT_TRUE(sheet);
  std::unique_ptr<XslTransform> transform = XslTransform::Create(sheet);
  // The stale entry must be gone afterwards: the call replaces the list rather than adding to it.
  std::vector<string16> names{u"stale"};
  transform->GetParameterNames(&names);
  ASSERT_EQ(2u, names.size());
  EXPECT_EQ("width", U8(names[0]));
  EXPECT_EQ("title", U8(names[1]));
  DomDocumentPtr input = DomDocument::ParseXml("<in/>", string16(), 0);
  // Values are passed under the bare name, without the prefix. The title holds both kinds of quote
  // and "1+1", so it would break or change if it were evaluated as an XPath expression instead of
  // being taken as a string.
  DomDocumentPtr output = transform->Transform(
      input, {{u"width", u"400"}, {u"title", u"it's \"quoted\" 1+1"}, {u"other", u"x"}});
  ASSERT_TRUE(output);
  DomNodePtr out = output->GetDocumentElement();
  EXPECT_EQ("400", U8(out->GetAttribute(u"w")));
  EXPECT_EQ("it's \"quoted\" 1+1", U8(out->GetAttribute(u"t")));
  EXPECT_EQ("", U8(out->GetAttribute(u"o")));  // not a layout parameter
}

TEST(XslTransformTest, WithoutLayoutPrefixThePlainParametersWork) {
  DomDocumentPtr sheet = DomDocument::ParseXml(
      Sheet("<xsl:param name='width'/><xsl:template match='/'><out w='{$width}'/></xsl:template>"),
      string16(), 0);
  // With no prefixed parameter in the sheet, the plain one is reported and settable, unlike
  // "other" in the test above.
  std::unique_ptr<XslTransform> transform = XslTransform::Create(sheet);
  std::vector<string16> names;
  transform->GetParameterNames(&names);
  ASSERT_EQ(1u, names.size());
  DomDocumentPtr output =
      transform->Transform(DomDocument::ParseXml("<in/>", string16(), 0), {{u"width", u"12"}});
  ASSERT_TRUE(output);
  EXPECT_EQ("12", U8(output->GetDocumentElement()->GetAttribute(u"w")));
}

TEST(XslTransformTest, BrokenSheetGivesNothing) {
  for (const std::string& text :
       {Sheet("<xsl:template match='/'><xsl:value-of select='((('/></xsl:template>"),
        std::string("<notxsl/>")}) {
    SCOPED_TRACE(text);
    std::unique_ptr<XslTransform> transform =
        XslTransform::Create(DomDocument::ParseXml(text, string16(), 0));
    // Create returns an object even for a sheet that cannot be compiled. A caller learns of the
    // failure from the empty parameter list and the null result of Transform.
    ASSERT_TRUE(transform);
    std::vector<string16> names{u"x"};
    transform->GetParameterNames(&names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(nullptr, transform->Transform(DomDocument::ParseXml("<in/>", string16(), 0), {}));
  }
  // Even a null sheet yields an object, so the result of Create can be used without a null check.
  EXPECT_EQ(nullptr, XslTransform::Create(nullptr)->Transform(
                         DomDocument::ParseXml("<in/>", string16(), 0), {}));
}

// A hostile sheet's work is bounded: output that doubles per step, a
// quadratic XPath walk and endless recursion through variables all stop with
// null, and the transform still works for the next input.
TEST(XslTransformTest, RunawaySheetsAreStopped) {
  // $n steps; each step's tree is twice the last one (2^25 nodes at the end).
  const std::string doubling = Sheet(
      "<xsl:template match='/'><xsl:call-template name='d'><xsl:with-param name='n' select='25'/>"
      "<xsl:with-param name='t'><x/></xsl:with-param></xsl:call-template></xsl:template>"
      "<xsl:template name='d'><xsl:param name='n'/><xsl:param name='t'/><xsl:choose>"
      "<xsl:when test='$n = 0'><out><xsl:copy-of select='$t'/></out></xsl:when><xsl:otherwise>"
      "<xsl:call-template name='d'><xsl:with-param name='n' select='$n - 1'/>"
      "<xsl:with-param name='t'><xsl:copy-of select='$t'/><xsl:copy-of select='$t'/>"
      "</xsl:with-param></xsl:call-template></xsl:otherwise></xsl:choose></xsl:template>");
  // Every node compared with every node: tens of millions of steps.
  const std::string quadratic = Sheet(
      "<xsl:template match='/'><out n='{count(//i[count(//i[. = current()]) &gt; 0])}'/>"
      "</xsl:template>");
  // Output that grows by text only, one instruction at a time.
  const std::string text_loop = Sheet(
      "<xsl:template match='/'><out><xsl:call-template name='t'><xsl:with-param name='n' "
      "select='2000'/></xsl:call-template></out></xsl:template>"
      "<xsl:template name='t'><xsl:param name='n'/><xsl:if test='$n &gt; 0'>"
      "<xsl:for-each select='//i'><xsl:value-of select='.'/></xsl:for-each>"
      "<xsl:call-template name='t'><xsl:with-param name='n' select='$n - 1'/></xsl:call-template>"
      "</xsl:if></xsl:template>");
  // The 5000 items feed the two sheets that depend on input size. The quadratic one faces 5000 x
  // 5000 = 25 million comparisons. The text loop writes all the numbers, 18,890 digits, in each of
  // its 2000 rounds, almost 38 million characters. The doubling sheet ignores the input and grows
  // by itself.
  std::string items = "<in>";
  for (int i = 0; i < 5000; ++i) items += "<i>" + std::to_string(i) + "</i>";
  items += "</in>";
  const DomDocumentPtr big_input = DomDocument::ParseXml(items, string16(), 0);
  ASSERT_TRUE(big_input);
  struct Case {
    const char* name;
    std::string sheet;
  };
  const Case cases[] = {
      {"doubling output", doubling},
      {"quadratic xpath", quadratic},
      {"text loop", text_loop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<XslTransform> transform =
        XslTransform::Create(DomDocument::ParseXml(c.sheet, string16(), 0));
    // A stopped run gives null, not the part of the output made so far.
    EXPECT_EQ(nullptr, transform->Transform(big_input, {}));
  }
  // The same on a thread that is not the one that set libxml2 up (layout
  // requests run on a pool).
  std::thread other([&] {
    // Compiles its own transform here, so both the compiling and the stopped run happen on this
    // thread; only the input document is shared.
    std::unique_ptr<XslTransform> transform =
        XslTransform::Create(DomDocument::ParseXml(doubling, string16(), 0));
    EXPECT_EQ(nullptr, transform->Transform(big_input, {}));
  });
  // The thread uses this function's locals by reference, so it has to end before they do.
  other.join();
  // Within the bounds a sheet with a large output works, also after a
  // stopped run on the same thread. Its time bound is lifted: the run may be
  // slow on a loaded machine, and the node count is what is tested here.
  XslTransform::SetMaxSecondsForTesting(600);
  std::unique_ptr<XslTransform> copy = XslTransform::Create(DomDocument::ParseXml(
      Sheet("<xsl:template match='/'><out><xsl:for-each select='//i'><o v='{.}'><xsl:value-of "
            "select='.'/></o></xsl:for-each></out></xsl:template>"),
      string16(), 0));
  DomDocumentPtr output = copy->Transform(big_input, {});
  // Comes before the assertion, because a failing ASSERT_TRUE leaves the test at once and the 600
  // seconds would then stay in force for later tests.
  XslTransform::SetMaxSecondsForTesting(0);
  ASSERT_TRUE(output);
  DomNodeList outs;
  output->GetElementsByTagName(u"o", &outs);
  EXPECT_EQ(outs.size(), 5000u);
}

TEST(XslTransformTest, SheetsCannotTouchFilesOrTheNetwork) {
  testing_support::ScopedTempDir temp("xslt_write");
  ASSERT_TRUE(temp.ok());
  // A folder that does not exist yet. Checking it as well as the file catches a sheet that only
  // got as far as creating the directory.
  const std::filesystem::path target = temp.File("target");
  std::string written = (target / "out.txt").string();
  // Version 1.1 because xsl:document, the instruction that writes a second output file, belongs to
  // that draft and not to XSLT 1.0. The two document() calls try to read a local file and a
  // network address.
  std::string sheet_text =
      "<xsl:stylesheet version='1.1' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:template match='/'><r>"
      "<xsl:document href='" +
      written +
      "' method='text'>owned</xsl:document>"
      "<read><xsl:copy-of select=\"document('file:///etc/passwd')\"/></read>"
      "<net><xsl:copy-of select=\"document('http://127.0.0.1:1/x.xml')\"/></net>"
      "</r></xsl:template></xsl:stylesheet>";
  std::unique_ptr<XslTransform> transform =
      XslTransform::Create(DomDocument::ParseXml(sheet_text, string16(), 0));
  DomDocumentPtr output = transform->Transform(DomDocument::ParseXml("<in/>", string16(), 0), {});
  EXPECT_FALSE(std::filesystem::exists(written));
  EXPECT_FALSE(std::filesystem::exists(target));
  // Either outcome is accepted: the run may fail as a whole, or give a result without the
  // forbidden content. In the second case "root:", the usual start of a line in the password file,
  // must not appear.
  if (output) {
    EXPECT_EQ(std::string::npos, U8(output->ToXml()).find("root:"));
  }
}

TEST(XslTransformTest, OutputNodesAreNewWrappers) {
  DomDocumentPtr sheet =
      DomDocument::ParseXml(Sheet("<xsl:template match='/'><o><xsl:copy-of select='/in/a'/>"
                                  "</o></xsl:template>"),
                            string16(), 0);
  DomDocumentPtr input = DomDocument::ParseXml("<in><a k='v'/></in>", string16(), 0);
  DomNodePtr a = input->GetDocumentElement()->GetFirstChildElement();
  DomDocumentPtr output = XslTransform::Create(sheet)->Transform(input, {});
  ASSERT_TRUE(output);
  DomNodePtr copy = output->GetDocumentElement()->GetFirstChildElement();
  ASSERT_TRUE(copy);
  // The element in the output is a copy with a node object of its own, although name and
  // attributes are the same. Code holding a node of the input must not expect to meet it in the
  // output.
  EXPECT_NE(a, copy);
  EXPECT_EQ("v", U8(copy->GetAttribute(u"k")));
}

// ---- the loader ----

class Waiter : public XsltLoader::XsltListener {
 public:
  void OnXsltLoaded(XsltLoader*) override {
    // Counts instead of setting a flag, so the tests can also see a listener that is called twice.
    calls++;
    ThreadQueue::Main()->Post([] {});  // wakes the pump
  }
  std::atomic<int> calls{0};
};

// Gives each test a fake fetcher, a temporary folder for file URLs and a map for http URLs. The
// fetcher hook and the loader cache are global to the process, so TearDown clears both.
class XsltLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_TRUE(temp_.ok());
    folder_ = temp_.path();
    // The test's name is part of every remote URL. Loaders are shared per URL, so two tests using
    // "a.xsl" would otherwise ask for the same one.
    prefix_ = std::string("http://sheets.example.test/") + info->name() + "/";
    // http URLs are served from `remote_`; anything missing there is a 404.
    SetDocumentFetcherForTesting([this](const string16& url, FetchDone done) {
      std::string text = U8(url);
      // Counted before the scheme is looked at, and under the exact spelling requested. Local and
      // remote requests are both recorded, and "FILE:" and "file:" have separate counts.
      fetched_[text]++;
      // As the platform's requests do, any case of the scheme reads the disk.
      if (StartsWithIgnoreCase(url, u"file:")) return FetchFileForTests(url, std::move(done));
      FetchResponse response;
      response.hasStatus = true;
      auto found = remote_.find(text);
      response.status = found == remote_.end() ? 404 : 200;
      if (found != remote_.end()) response.body.assign(found->second.begin(), found->second.end());
      // The answer is queued rather than given inside this call, so the requester has its fetch
      // handle before the response arrives, and nothing arrives until the main queue runs.
      ThreadQueue::Main()->Post([done = std::move(done), response = std::move(response)]() mutable {
        done(std::move(response));
      });
      // An empty handle is enough: the queued task owns the callback and the response.
      return std::make_unique<DocumentFetch>();
    });
  }
  void TearDown() override {
    SetDocumentFetcherForTesting(nullptr);
    // A repeated test fetches and counts its sheets again.
    XsltLoader::ForgetAllForTesting();
  }

  // Writes the sheet to disk and returns its file URL. Sheets that are only included can ignore
  // the result, since a relative href finds them beside the including sheet.
  string16 File(const std::string& name, const std::string& content) {
    std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return Utf8ToUtf16("file://" + path.string());
  }
  // Only fills the map, which is read when the fetch happens. An entry can therefore still be
  // removed after its URL was handed out.
  string16 Remote(const std::string& name, const std::string& content) {
    remote_[prefix_ + name] = content;
    return Utf8ToUtf16(prefix_ + name);
  }

  // Runs the main queue until the loader has reported, whether it succeeded or failed. The check
  // is an EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
  // value.
  std::shared_ptr<XsltLoader> Load(const string16& url) {
    std::shared_ptr<XsltLoader> loader = XsltLoader::Get(url);
    Waiter waiter;
    loader->AddListener(&waiter);
    EXPECT_TRUE(pump_.RunUntil([&] { return waiter.calls.load() == 1; }));
    return loader;
  }

  // Lists the root's child elements in document order as "name:attribute ", so an unnamed template
  // shows as "template: ". A missing document gives "(none)", which differs from the empty string
  // of a sheet without children.
  static std::string TemplateNames(const DomDocumentPtr& document) {
    std::string names;
    if (!document) return "(none)";
    for (DomNodePtr child = document->GetDocumentElement()->GetFirstChildElement(); child;
         child = child->GetNextSiblingElement()) {
      names += U8(child->GetLocalName()) + ":" + U8(child->GetAttribute(u"name")) + " ";
    }
    return names;
  }

  MainQueuePump pump_;
  testing_support::ScopedTempDir temp_{"xslt_loader"};
  std::filesystem::path folder_;
  std::string prefix_;
  std::map<std::string, std::string> remote_;
  // Looking up a URL that was not requested inserts a zero, so a test can compare with 0 directly.
  std::map<std::string, int> fetched_;
};

TEST_F(XsltLoaderTest, ExpandUrlFillsLocaleAndVersion) {
  // In a file URL the locale placeholder becomes the fixed word "default". The http URL below gets
  // the detected locale, at both places where the placeholder stands.
  EXPECT_EQ("file:///s/default/1012003.xsl",
            U8(XsltLoader::ExpandUrl(u"file:///s/$(sys.locale)/$(sys.client-version).xsl")));
  const std::string locale = U8(DetectLocale());
  EXPECT_EQ("http://h/" + locale + "/a-" + locale + ".xsl",
            U8(XsltLoader::ExpandUrl(u"http://h/$(sys.locale)/a-$(sys.locale).xsl")));
}

TEST_F(XsltLoaderTest, OneLoaderAndOneFetchPerExpandedUrl) {
  // The locale is the process's first answer, which another test may have fixed.
  string16 url =
      Remote(U8(DetectLocale()) + "/a.xsl", Sheet("<xsl:template match='/'><o/></xsl:template>"));
  // Asked for with the placeholder, while Load below uses the URL already expanded. Both must lead
  // to the same loader, so sharing goes by the expanded form.
  std::shared_ptr<XsltLoader> first = XsltLoader::Get(Utf8ToUtf16(prefix_ + "$(sys.locale)/a.xsl"));
  std::shared_ptr<XsltLoader> second = Load(url);
  EXPECT_EQ(first, second);
  EXPECT_EQ(1, fetched_[U8(url)]);
  ASSERT_TRUE(second->GetTransform());
  // The compiled transform is kept: asking again returns the same object.
  EXPECT_EQ(second->GetTransform(), second->GetTransform());
  // A listener added after loading is called at once.
  Waiter late;
  // The queue is not pumped after this, so the count of 1 shows that the call came from inside
  // AddListener.
  second->AddListener(&late);
  EXPECT_EQ(1, late.calls.load());
}

TEST_F(XsltLoaderTest, IncludesMergeInOrder) {
  File("a.xsl", Sheet("<xsl:template name='a1'/><xsl:template name='a2'/>"));
  File("b.xsl", Sheet("<xsl:template name='b1'><b:x/></xsl:template>", " xmlns:b='urn:b'"));
  string16 main = File("main.xsl", Sheet("<xsl:template name='m1'/><xsl:include href='a.xsl'/>"
                                         "<xsl:template name='m2'/><xsl:include href='b.xsl'/>"
                                         "<xsl:template match='/'><o><xsl:call-template "
                                         "name='b1'/></o></xsl:template>"));
  // Uses Get instead of Load so that the transform can be asked for before the sheet has arrived.
  std::shared_ptr<XsltLoader> loader = XsltLoader::Get(main);
  EXPECT_EQ(nullptr, loader->GetTransform());  // before loading; does not stop compiling later
  Waiter waiter;
  loader->AddListener(&waiter);
  ASSERT_TRUE(pump_.RunUntil([&] { return waiter.calls.load() == 1; }));
  // Included templates stand exactly where the include element was, so a1 and a2 come between m1
  // and m2. The last entry is the match template, which has no name.
  EXPECT_EQ("template:m1 template:a1 template:a2 template:m2 template:b1 template: ",
            TemplateNames(loader->GetDocument()));
  XslTransform* transform = loader->GetTransform();
  ASSERT_TRUE(transform);
  DomDocumentPtr output = transform->Transform(DomDocument::ParseXml("<in/>", string16(), 0), {});
  ASSERT_TRUE(output);
  // The prefix b is declared only in b.xsl, yet it is in scope on the main sheet's <o>. Merging
  // must therefore bring along the namespaces of the included root as well as its templates.
  EXPECT_EQ("<o xmlns:b=\"urn:b\"><b:x/></o>", U8(output->GetDocumentElement()->ToXml()));
}

TEST_F(XsltLoaderTest, FailedSheetsFinishWithoutTransform) {
  // Exists and is well formed, so the import case fails because of the import itself and not
  // because of a missing file.
  File("imported.xsl", Sheet("<xsl:template name='i'/>"));
  // A ring of three sheets entered from a fourth. Comparing an include only with the sheet that
  // names it, or with the entry sheet, would not find this loop.
  File("cycle_a.xsl", Sheet("<xsl:include href='cycle_b.xsl'/>"));
  File("cycle_b.xsl", Sheet("<xsl:include href='cycle_c.xsl'/>"));
  File("cycle_c.xsl", Sheet("<xsl:include href='cycle_a.xsl'/>"));
  struct Case {
    const char* name;
    string16 url;
  } cases[] = {
      {"404", Remote("missing_main.xsl", "")},
      {"include of a 404", Remote("inc404.xsl", Sheet("<xsl:include href='nowhere.xsl'/>"))},
      {"top-level import", File("import.xsl", Sheet("<xsl:import href='imported.xsl'/>"))},
      {"not xml", File("broken.xsl", "<xsl:stylesheet")},
      {"include cycle", File("cycle_entry.xsl", Sheet("<xsl:include href='cycle_a.xsl'/>"))},
      {"includes itself", File("self.xsl", Sheet("<xsl:include href='self.xsl'/>"))},
      {"remote sheet including a local file",
       Remote("local.xsl", Sheet("<xsl:include href='file:///etc/passwd'/>"))},
  };
  // Remote registered the sheet to build its URL; taking it out again turns the request into a
  // 404.
  remote_.erase(prefix_ + "missing_main.xsl");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<XsltLoader> loader = Load(c.url);
    // Loaded means finished, not successful. A failed sheet still calls its listeners, and only
    // the null document and transform show the failure.
    EXPECT_TRUE(loader->IsLoaded());
    EXPECT_EQ(nullptr, loader->GetDocument());
    EXPECT_EQ(nullptr, loader->GetTransform());
  }
  EXPECT_EQ(0, fetched_["file:///etc/passwd"]);
  // A second request for a failed sheet fetches nothing again.
  EXPECT_EQ(nullptr, Load(cases[1].url)->GetTransform());
  // Failures are remembered like successes, so the count stays at 1 after two loads.
  EXPECT_EQ(1, fetched_[U8(cases[1].url)]);
}

// The scheme is matched in any case: an include that names a local file as
// "FILE:" or "File:" is refused like "file:", and the file is never read.
TEST_F(XsltLoaderTest, RemoteSheetCannotIncludeALocalFileInAnyCase) {
  const string16 local = File("secret.xsl", Sheet("<xsl:template name='secret'/>"));
  const std::string path = U8(local).substr(std::string("file://").size());
  // Besides the case of the scheme, the spellings vary what follows it: an empty host, localhost
  // in two cases, and no double slash at all.
  const std::string hrefs[] = {
      "FILE://" + path,
      "File://localhost" + path,
      "fIlE:" + path,
      "FiLe://LOCALHOST" + path,
  };
  int n = 0;
  for (const std::string& href : hrefs) {
    SCOPED_TRACE(href);
    // Every round needs a sheet name of its own, upper0.xsl to upper3.xsl, because a repeated URL
    // would return the loader of the round before.
    const string16 url =
        Remote("upper" + std::to_string(n++) + ".xsl", Sheet("<xsl:include href='" + href + "'/>"));
    std::shared_ptr<XsltLoader> loader = Load(url);
    EXPECT_EQ(nullptr, loader->GetDocument());
    EXPECT_EQ(nullptr, loader->GetTransform());
    // Both the spelling in the href and the plain lower-case URL are checked, so a request made
    // after tidying up the URL would be noticed too.
    EXPECT_EQ(0, fetched_[href]);
    EXPECT_EQ(0, fetched_["file://" + path]);
  }
  // A local sheet may still include it, in any case.
  const string16 main = File("main.xsl", Sheet("<xsl:include href='FILE://" + path + "'/>"));
  // Shows that the file can be read and merged when a local sheet asks, so the refusals above come
  // from the including sheet being remote.
  EXPECT_EQ("template:secret ", TemplateNames(Load(main)->GetDocument()));
}

}  // namespace
}  // namespace tesselo
