// The window-highlight interposer as the helper meets it: the probe program
// (hilite_probe/) started with the library in LD_PRELOAD or without it, and
// the symbol tables of the built shared objects.
//
// Each child gets an environment of its own making, never this process's:
// LD_PRELOAD as the test sets it, and the sanitizers' options of this run.
//
// The sanitizer rule: the probe is built with this suite's sanitizers. A
// program whose AddressSanitizer runtime is a shared library aborts at start
// when a preloaded object comes before that runtime, so when this process
// has loaded the runtime as a shared library (GCC's default), its path goes
// first in the probe's LD_PRELOAD. With the runtime linked into the program
// (clang's default), and under ThreadSanitizer, nothing is added. The
// interposer and the window layer themselves are built without sanitizers,
// so they load into any program; unrelated programs (/bin/true) get the
// interposer alone.

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using testing_support::ChildResult;
using testing_support::RunChildWithEnvironment;

constexpr char kProbe[] = VISTRAMA_HILITE_PROBE;
constexpr char kInterposer[] = VISTRAMA_INTERPOSER_LIBRARY;
constexpr char kWindowLayer[] = VISTRAMA_WINDOW_LIBRARY;
constexpr char kWindowLayerWithoutQuery[] = VISTRAMA_WINDOW_LIBRARY_WITHOUT_QUERY;

// The AddressSanitizer runtime this process loaded as a shared library, or
// empty when it has none of its own (runtime linked in, other sanitizers,
// none).
std::string SharedAddressSanitizerRuntime() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        const std::string file = name.substr(name.rfind('/') + 1);
        if (file.rfind("libasan.so", 0) == 0 || file.rfind("libclang_rt.asan", 0) == 0) {
          *static_cast<std::string*>(data) = name;
          return 1;
        }
        return 0;
      },
      &found);
  return found;
}

// An environment of the test's making: LD_PRELOAD of `preload` joined by
// ':' (none when empty), and the sanitizers' options of this run, so that a
// report in the child ends it as this run asks.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& preload) {
  std::vector<std::string> entries;
  if (!preload.empty()) {
    std::string list;
    for (const std::string& object : preload) list += (list.empty() ? "" : ":") + object;
    entries.push_back("LD_PRELOAD=" + list);
  }
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) entries.push_back(std::string(name) + "=" + value);
  }
  return entries;
}

// The probe with `objects` preloaded after the sanitizer runtime when the
// rule above asks for it; nothing preloaded when `objects` is empty.
ChildResult RunProbe(const std::string& scenario, const std::vector<std::string>& objects) {
  std::vector<std::string> preload;
  const std::string runtime = SharedAddressSanitizerRuntime();
  if (!objects.empty() && !runtime.empty()) preload.push_back(runtime);
  preload.insert(preload.end(), objects.begin(), objects.end());
  return RunChildWithEnvironment({kProbe, scenario}, ChildEnvironment(preload));
}

// The names `nm -D` lists for a shared object: defined ones only, or the
// undefined ones only.
std::vector<std::string> DynamicSymbols(const std::string& object, bool defined) {
  const ChildResult result = RunChildWithEnvironment(
      {VISTRAMA_NM, "-D", defined ? "--defined-only" : "--undefined-only", object}, {});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> names;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    // "<address> <type> <name>", the address blank for undefined names.
    const size_t last_space = line.rfind(' ');
    if (last_space != std::string::npos) names.push_back(line.substr(last_space + 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The probe's first lines: what it found and which objects define the query.
std::string Header(bool preloaded, const std::string& query_in, const std::string& layer) {
  return std::string("preloaded ") + (preloaded ? "add remove" : "- -") + "\nquery in " + query_in +
         "\nlayer " + layer + "\n";
}

constexpr char kPlainWithRegistration[] =
    "before a 0 1 b 0 1\n"
    "add a 1\n"
    "registered a 1 2 b 0 1\n"
    "remove a 1\n"
    "removed a 0 1 b 0 1\n";

TEST(HiliteInterposerTest, SharedObjectsExportOnlyTheirListedNames) {
  const struct {
    const char* object;
    std::vector<std::string> names;
  } kCases[] = {
      {kInterposer, {"AddHiliteWindow", "IsWindowHilited", "RemoveHiliteWindow"}},
      {kWindowLayer,
       {"HelperWindowCreate", "HelperWindowRelease", "HelperWindowRetain",
        "HelperWindowRetainCount", "IsWindowHilited"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.object);
    EXPECT_EQ(DynamicSymbols(c.object, true), c.names);
  }
}

// Built with the tree's sanitizers, the objects would need the runtime in
// every program they are loaded into.
TEST(HiliteInterposerTest, SharedObjectsNeedNoSanitizerRuntime) {
  for (const char* object : {kInterposer, kWindowLayer}) {
    SCOPED_TRACE(object);
    const std::vector<std::string> undefined = DynamicSymbols(object, false);
    EXPECT_FALSE(undefined.empty());
    for (const std::string& name : undefined) {
      for (const char* prefix : {"__asan", "__tsan", "__ubsan", "__lsan", "__sanitizer"}) {
        EXPECT_NE(name.rfind(prefix, 0), 0u) << name;
      }
    }
  }
}

TEST(HiliteInterposerTest, WithoutThePreloadEveryAnswerIsTheLayersOwn) {
  const ChildResult result = RunProbe("plain", {});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            Header(false, "libtesselowindow.so", kWindowLayer) + "before a 0 1 b 0 1\n");
}

TEST(HiliteInterposerTest, RegisteredWindowIsHilitedUntilRemoved) {
  const ChildResult result = RunProbe("plain", {kInterposer});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, Header(true, "libtesselohelper.so libtesselowindow.so", kWindowLayer) +
                            kPlainWithRegistration);
}

TEST(HiliteInterposerTest, RepeatedUnknownAndNullWindowsKeepCountsRight) {
  const ChildResult result = RunProbe("repeats", {kInterposer});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, Header(true, "libtesselohelper.so libtesselowindow.so", kWindowLayer) +
                            "add a 1\n"
                            "add a again 1\n"
                            "added twice a 1 2 b 0 1\n"
                            "remove a 1\n"
                            "removed once a 0 1 b 0 1\n"
                            "remove a again 0\n"
                            "remove b 0\n"
                            "removed unknown a 0 1 b 0 1\n"
                            "add null 0\n"
                            "remove null 0\n"
                            "null hilited 0\n"
                            "owner released c 1 1\n"
                            "remove c 1\n");
}

TEST(HiliteInterposerTest, ThousandWindowsInRandomOrderLeaveEveryCountAsItStarted) {
  const ChildResult result = RunProbe("thousand", {kInterposer});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string header = Header(true, "libtesselohelper.so libtesselowindow.so", kWindowLayer);
  ASSERT_EQ(result.out.substr(0, header.size()), header);
  // How many stay registered depends on the probe's fixed seed, not on
  // anything checked here.
  std::istringstream lines(result.out.substr(header.size()));
  std::string registered_line, after_line;
  std::getline(lines, registered_line);
  std::getline(lines, after_line);
  int registered = -1, wrong_answers = -1, wrong_states = -1;
  ASSERT_EQ(std::sscanf(registered_line.c_str(), "registered %d wrong answers %d wrong states %d",
                        &registered, &wrong_answers, &wrong_states),
            3)
      << registered_line;
  EXPECT_GT(registered, 0);
  EXPECT_EQ(wrong_answers, 0);
  EXPECT_EQ(wrong_states, 0);
  EXPECT_EQ(after_line, "after removal hilited 0 counts not 1 0");
}

// In place of the real layer a copy without IsWindowHilited: the
// interposer's lookup of the next definition finds none, and windows it does
// not hold answer false instead of a call through null.
TEST(HiliteInterposerTest, WithoutTheLayersQueryUnregisteredWindowsAnswerFalse) {
  const ChildResult result = RunProbe("plain", {kWindowLayerWithoutQuery, kInterposer});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            Header(true, "libtesselohelper.so", kWindowLayerWithoutQuery) + kPlainWithRegistration);
}

TEST(HiliteInterposerTest, UnrelatedProgramsBehaveAsWithoutThePreload) {
  const std::vector<std::vector<std::string>> kPrograms = {
      {"/bin/true"}, {"/bin/false"}, {"/bin/echo", "hello"}};
  for (const auto& argv : kPrograms) {
    SCOPED_TRACE(argv[0]);
    const ChildResult without = RunChildWithEnvironment(argv, ChildEnvironment({}));
    const ChildResult with = RunChildWithEnvironment(argv, ChildEnvironment({kInterposer}));
    EXPECT_NE(without.exit_code, -1);
    EXPECT_EQ(with.exit_code, without.exit_code);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
  }
  EXPECT_EQ(RunChildWithEnvironment({"/bin/true"}, ChildEnvironment({kInterposer})).exit_code, 0);
}

// ld.so splits LD_PRELOAD at spaces and colons: a library in such a folder is
// silently not preloaded, and the program runs as without it.
TEST(HiliteInterposerTest, LibraryInFolderWithSpaceOrColonIsNotPreloaded) {
  testing_support::ScopedTempDir temp("vistrama-interposer");
  ASSERT_TRUE(temp.ok());
  for (const char* folder : {"with space", "with:colon"}) {
    SCOPED_TRACE(folder);
    const std::string copy = temp.File(folder) + "/libtesselohelper.so";
    std::error_code error;
    ASSERT_TRUE(std::filesystem::create_directory(temp.File(folder), error)) << error.message();
    ASSERT_TRUE(std::filesystem::copy_file(kInterposer, copy, error)) << error.message();
    const ChildResult result = RunProbe("plain", {copy});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out,
              Header(false, "libtesselowindow.so", kWindowLayer) + "before a 0 1 b 0 1\n");
  }
}

}  // namespace
}  // namespace tesselo
