/*
 * Tests the cookie jar over a settings store, once through the jar's own methods and once through
 * the object that page script gets. Session cookies live in the jar's memory, while a persistent
 * cookie is two rows, its value and its expiry, in the store's "Cookies" table under its domain.
 * Most tests write through one path and check through another: Read asks the jar, Rows and
 * StoredRows look at the store behind its back, and CallJar goes the way of page script. A stepped
 * wall clock stands in for the real one, so expiry moves only when a test advances it. The last
 * tests check what a second process sees and what a script object does once its jar is gone.
 */
#include "host/gecko/cookie_jar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/clock.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/in_memory_variant.h"
#include "core/foundation/property_list.h"
#include "core/foundation/storage.h"
#include "support/child_process.h"
#include "support/settings_store_fixture.h"
#include "support/stepped_timers.h"
#include "support/utf_text.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

using testing_support::U8;

// An untrusted page may use the domains n.c.d and c.d, its own host and that host's parent.
constexpr char16_t kCookieJarUntrustedPage[] = u"https://n.c.d/page";
// The tests use this page only while a ScopedVendorHosts is in force.
constexpr char16_t kCookieJarTrustedPage[] = u"https://www.vistrama.com/";

// Each test gets a fresh jar over the base fixture's store. The store and the jar can be looked at
// separately, which is how the tests tell a session cookie from a persistent one.
class CookieJarTest : public testing_support::SettingsStoreTest {
 protected:
  // A fatal failure in the base SetUp returns from that function alone. The macro makes this one
  // stop too, before a jar is built over a store that was not set up.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SettingsStoreTest::SetUp());
    jar_ = std::make_unique<CookieJar>(store_.get());
  }
  // The jar was given a bare pointer to the store, so it is dropped first, while the store still
  // stands.
  void TearDown() override { jar_.reset(); }

  // Milliseconds since 1970, the unit of a cookie's expiry. The clock's Advance takes seconds, so
  // now + 1000 is passed by Advance(2.0).
  int64_t NowMs() const { return GetUnixTimeMs(); }

  // The cookie as the jar reads it; "(none)" when it finds none.
  std::string Read(const string16& domain, const string16& name) {
    // Starts with text so that a failed GetCookie that left its output alone would be noticed.
    string16 value = u"untouched";
    if (!jar_->GetCookie(domain, name, &value)) {
      EXPECT_EQ(value, u"") << "emptied when not found";
      return "(none)";
    }
    return U8(value);
  }

  // The rows of a domain's group, as "key=value" in key order.
  std::vector<std::string> Rows(const string16& domain) {
    // Reads the store past the jar, so looking at an expired cookie's rows here does not remove
    // them as Read would.
    PropertyList rows;
    store_->GetGroup(u"Cookies", domain, &rows);
    std::vector<std::string> out;
    for (const auto& [key, value] : rows) out.push_back(U8(key) + "=" + U8(value));
    std::sort(out.begin(), out.end());
    return out;
  }

  // Counts the rows of all domains together. A persistent cookie adds two, a session cookie none.
  uint64_t StoredRows() {
    uint64_t rows = 0, bytes = 0;
    EXPECT_TRUE(store_->GetTableSize(u"Cookies", &rows, &bytes));
    return rows;
  }

  // The script object's method called as page script calls it.
  static VariantPtr CallJar(const ObjectWrapperPtr& object, const string16& method,
                            const VariantList& args) {
    // The method takes one variant, an array that holds the whole argument list. Calls that pass
    // something other than an array bypass this helper.
    return object->GetMethod(method)(Variant::CreateArray(args));
  }

  // The order of these members matters: the install takes the clock's address, and members are
  // destroyed in reverse, so the jar goes first, then the install, then the clock.
  testing_support::SteppedWallClock clock_;
  WallClock::ScopedInstall clockInstall_{&clock_};
  std::unique_ptr<CookieJar> jar_;
};

VariantPtr CookieText(const string16& text) { return InMemoryVariant::String(text); }
VariantPtr CookieNumber(double value) { return InMemoryVariant::Double(value); }

TEST_F(CookieJarTest, SessionCookiesWalkTheParentDomains) {
  // The cookie is kept under c.d, the text after the first dot, so later calls may name it as
  // plain c.d.
  ASSERT_TRUE(jar_->SetCookie(u"*.c.d", u"a", CookieJar::kSessionCookie, u"1"));
  struct Case {
    const char16_t* domain;
    const char* expected;
  };
  const Case cases[] = {
      {u"c.d", "1"},      {u"b.c.d", "1"},
      {u"x.b.c.d", "1"},  {u"d", "(none)"},  // a single label is never searched further
      {u"*.c.d", "1"},                       // the text after the first "." is c.d
      {u"c.e", "(none)"}, {u"bc.d", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.domain));
    EXPECT_EQ(Read(c.domain, u"a"), c.expected);
  }
  // Session names are case-sensitive.
  EXPECT_EQ(Read(u"c.d", u"A"), "(none)");
  // A leading dot is dropped in the same way as "*.", so this one is found under e.f.
  ASSERT_TRUE(jar_->SetCookie(u".e.f", u"Name", CookieJar::kSessionCookie, u"v"));
  EXPECT_EQ(Read(u"e.f", u"Name"), "v");
  EXPECT_EQ(Read(u"e.f", u"name"), "(none)");
  EXPECT_EQ(StoredRows(), 0u) << "session cookies stay in memory";

  // The last argument picks the kind to delete: true for the session cookie, false for the
  // persistent one. The result tells whether there was one, so the second call answers false.
  EXPECT_TRUE(jar_->DeleteCookie(u"c.d", u"a", true));
  EXPECT_FALSE(jar_->DeleteCookie(u"c.d", u"a", true));
  EXPECT_EQ(Read(u"b.c.d", u"a"), "(none)");
}

// The search for a session cookie goes through all the parent domains before the store is asked at
// all. A domain holds one kind of a cookie at a time, because writing one kind removes the other
// there, but not at a parent.
TEST_F(CookieJarTest, SessionCookiesComeBeforePersistentOnes) {
  ASSERT_TRUE(jar_->SetCookie(u"b.c.d", u"a", CookieJar::kNeverExpires, u"persistent"));
  ASSERT_TRUE(jar_->SetCookie(u"c.d", u"a", CookieJar::kSessionCookie, u"session"));
  // The session cookie of the parent is found before the persistent one of
  // the domain itself.
  EXPECT_EQ(Read(u"b.c.d", u"a"), "session");
  EXPECT_EQ(Rows(u"b.c.d"), (std::vector<std::string>{"a_expiretime=-1", "a_value=persistent"}));

  // A session cookie replaces the persistent one of its domain, and back.
  ASSERT_TRUE(jar_->SetCookie(u"b.c.d", u"a", CookieJar::kSessionCookie, u"s2"));
  EXPECT_TRUE(Rows(u"b.c.d").empty());
  EXPECT_EQ(Read(u"b.c.d", u"a"), "s2");
  ASSERT_TRUE(jar_->SetCookie(u"b.c.d", u"a", CookieJar::kNeverExpires, u"p2"));
  EXPECT_FALSE(jar_->DeleteCookie(u"b.c.d", u"a", true)) << "the session one went";
  EXPECT_EQ(Read(u"b.c.d", u"a"), "session") << "the parent's session cookie still first";
  // Only with the parent's session cookie gone does the search get as far as the store.
  jar_->DeleteCookie(u"c.d", u"a", true);
  EXPECT_EQ(Read(u"b.c.d", u"a"), "p2");
}

// An expiry must lie after the present moment: one equal to it has already expired. Of the
// negative numbers only -1, kNeverExpires, is special; -2 and -5 are simply times before 1970.
TEST_F(CookieJarTest, PersistentExpiries) {
  struct Case {
    const char* name;
    int64_t expiry;
    const char* expected;
  };
  const int64_t now = NowMs();
  const Case cases[] = {
      {"never", CookieJar::kNeverExpires, "v"},   {"one second ahead", now + 1000, "v"},
      {"a millisecond ago", now - 1, "(none)"},   {"now", now, "(none)"},
      {"the internal unseen mark", -2, "(none)"}, {"another negative", -5, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const string16 domain = u"p.q";
    ASSERT_TRUE(jar_->SetCookie(domain, u"e", c.expiry, u"v"));
    // Writing succeeds and stores the expiry as given even when it has already passed. The reading
    // that follows is what judges it and removes both rows.
    EXPECT_EQ(Rows(domain), (std::vector<std::string>{
                                "e_expiretime=" + U8(Int64ToString16(c.expiry)), "e_value=v"}));
    EXPECT_EQ(Read(domain, u"e"), c.expected);
    if (std::string(c.expected) == "(none)") {
      EXPECT_TRUE(Rows(domain).empty()) << "expired rows are removed on reading";
    }
    // Clears the rows of the cases that are still alive, so that the next case starts with none.
    jar_->DeleteCookie(domain, u"e", false);
  }

  // Time passes: the cookie of one second goes, the never-expiring one stays.
  ASSERT_TRUE(jar_->SetCookie(u"p.q", u"soon", now + 1000, u"s"));
  ASSERT_TRUE(jar_->SetCookie(u"p.q", u"ever", CookieJar::kNeverExpires, u"e"));
  clock_.Advance(2.0);
  EXPECT_EQ(Read(u"p.q", u"soon"), "(none)");
  clock_.Advance(100.0 * 365 * 24 * 3600);
  EXPECT_EQ(Read(u"p.q", u"ever"), "e");
}

TEST_F(CookieJarTest, ExpiredUnderAParentIsRemovedThereAndTheSearchGoesOn) {
  const int64_t now = NowMs();
  ASSERT_TRUE(jar_->SetCookie(u"b.c.d", u"a", now - 1, u"old"));
  ASSERT_TRUE(jar_->SetCookie(u"c.d", u"a", CookieJar::kNeverExpires, u"kept"));
  ASSERT_TRUE(jar_->SetCookie(u"a.b.c.d", u"other", CookieJar::kNeverExpires, u"o"));
  EXPECT_EQ(Read(u"a.b.c.d", u"a"), "kept");
  EXPECT_TRUE(Rows(u"b.c.d").empty()) << "removed where it was found";
  EXPECT_EQ(Rows(u"a.b.c.d"), (std::vector<std::string>{"other_expiretime=-1", "other_value=o"}));
  EXPECT_EQ(Rows(u"c.d").size(), 2u);
}

// These rows are put straight into the store, in forms the jar itself would not write. A cookie
// counts as found only with a value that is not empty and an expiry row that can be read as a
// number.
TEST_F(CookieJarTest, StoredRowsAreReadByWholeKeysIgnoringCase) {
  struct Case {
    const char* name;
    PropertyList rows;
    const char* expected;
  };
  const Case cases[] = {
      {"keys in capitals", {{u"A_VALUE", u"v"}, {u"A_EXPIRETIME", u"-1"}}, "v"},
      {"mixed case", {{u"a_Value", u"v"}, {u"A_expireTime", u"-1"}}, "v"},
      {"an empty value", {{u"a_value", u""}, {u"a_expiretime", u"-1"}}, "(none)"},
      {"no expiry row", {{u"a_value", u"v"}}, "(none)"},
      {"an unreadable expiry", {{u"a_value", u"v"}, {u"a_expiretime", u"soon"}}, "(none)"},
      // Another cookie's key that begins with this one's expiry key.
      {"a longer key", {{u"a_value", u"v"}, {u"a_expiretimeX", u"-1"}}, "(none)"},
      {"another name", {{u"ab_value", u"v"}, {u"ab_expiretime", u"-1"}}, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [key, value] : c.rows)
      ASSERT_TRUE(store_->Set(u"Cookies", u"k.l", key, value));
    EXPECT_EQ(Read(u"k.l", u"a"), c.expected);
    // The cases share one domain and one cookie name. Rows left over from "mixed case", for
    // example, would supply the expiry that "no expiry row" is meant to lack.
    for (const auto& row : c.rows) store_->Delete(u"Cookies", u"k.l", row.first);
  }
}

// Rows whose keys differ only in case belong to the same persistent cookie, so a write or a delete
// must clear them all. Otherwise an old spelling could still answer after the cookie was replaced
// or deleted.
TEST_F(CookieJarTest, WritingAndDeletingReplaceEverySpellingOfTheRows) {
  ASSERT_TRUE(store_->Set(u"Cookies", u"k.l", u"A_value", u"old"));
  ASSERT_TRUE(store_->Set(u"Cookies", u"k.l", u"A_EXPIRETIME", u"-1"));
  ASSERT_TRUE(store_->Set(u"Cookies", u"k.l", u"b_value", u"unrelated"));
  ASSERT_TRUE(jar_->SetCookie(u"k.l", u"a", CookieJar::kNeverExpires, u"new"));
  EXPECT_EQ(Rows(u"k.l"),
            (std::vector<std::string>{"a_expiretime=-1", "a_value=new", "b_value=unrelated"}));
  EXPECT_EQ(Read(u"k.l", u"a"), "new");
  // Session names differ here: they match only in the exact case.
  EXPECT_EQ(Read(u"k.l", u"A"), "new") << "stored keys match ignoring case";

  // Adds other spellings beside the rows the jar wrote, so that one delete has several to clear.
  // The row of cookie b must survive it.
  ASSERT_TRUE(store_->Set(u"Cookies", u"k.l", u"A_Value", u"again"));
  ASSERT_TRUE(store_->Set(u"Cookies", u"k.l", u"a_EXPIRETIME", u"-1"));
  EXPECT_TRUE(jar_->DeleteCookie(u"k.l", u"a", false));
  EXPECT_EQ(Rows(u"k.l"), (std::vector<std::string>{"b_value=unrelated"}));
  EXPECT_EQ(Read(u"k.l", u"a"), "(none)");

  // A session cookie takes the place of every spelling too.
  ASSERT_TRUE(store_->Set(u"Cookies", u"k.l", u"A_VALUE", u"stored"));
  ASSERT_TRUE(store_->Set(u"Cookies", u"k.l", u"A_EXPIRETIME", u"-1"));
  ASSERT_TRUE(jar_->SetCookie(u"k.l", u"a", CookieJar::kSessionCookie, u"session"));
  EXPECT_EQ(Rows(u"k.l"), (std::vector<std::string>{"b_value=unrelated"}));
}

// A missing counter starts at 1 and is stored as never expiring. It holds at most 4294967295, the
// largest 32-bit unsigned number: 4294967294 still goes up by one, but the next step is refused
// instead of wrapping to 0. Text that is no such number, "-1" included, is refused as well, and a
// refusal leaves the held text as it was.
TEST_F(CookieJarTest, CountersCountInDecimalForEver) {
  EXPECT_TRUE(jar_->IncrementCounter(u"p.q", u"toolbarLaunchCount"));
  EXPECT_EQ(Rows(u"p.q"), (std::vector<std::string>{"toolbarLaunchCount_expiretime=-1",
                                                    "toolbarLaunchCount_value=1"}));
  EXPECT_TRUE(jar_->IncrementCounter(u"p.q", u"toolbarLaunchCount"));
  EXPECT_EQ(Read(u"p.q", u"toolbarLaunchCount"), "2");

  struct Case {
    const char16_t* held;
    bool ok;
    const char* after;
  };
  const Case cases[] = {
      {u"abc", false, "abc"},
      {u"-1", false, "-1"},
      {u"4294967295", false, "4294967295"},  // at its largest
      {u"4294967294", true, "4294967295"},
      {u"41", true, "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.held));
    ASSERT_TRUE(jar_->SetCookie(u"p.q", u"n", CookieJar::kNeverExpires, c.held));
    EXPECT_EQ(jar_->IncrementCounter(u"p.q", u"n"), c.ok);
    EXPECT_EQ(Read(u"p.q", u"n"), c.after);
  }
}

TEST_F(CookieJarTest, AFailingStoreKeepsNothingHalfWritten) {
  // This storage is never opened, so persistent writes to it fail. Session cookies do not need it
  // and go on working.
  Storage closed;
  CookieJar jar(&closed);
  EXPECT_FALSE(jar.SetCookie(u"p.q", u"a", CookieJar::kNeverExpires, u"v"));
  string16 value = u"x";
  EXPECT_FALSE(jar.GetCookie(u"p.q", u"a", &value));
  EXPECT_EQ(value, u"");
  EXPECT_TRUE(jar.SetCookie(u"p.q", u"a", CookieJar::kSessionCookie, u"v"));
  EXPECT_TRUE(jar.GetCookie(u"p.q", u"a", &value));
  EXPECT_EQ(value, u"v");

  // Text the store cannot hold (a lone surrogate) writes neither row.
  const string16 broken(1, static_cast<char16>(0xD800));
  // Only the value is unfit here; the expiry "-1" could be stored by itself. The check is that no
  // lone expiry row stays behind.
  EXPECT_FALSE(jar_->SetCookie(u"p.q", u"a", CookieJar::kNeverExpires, broken));
  EXPECT_TRUE(Rows(u"p.q").empty());
}

// An untrusted page may use its own host and the parents of it, never a domain below it such as
// x.n.c.d. Refused among the parents are single labels and suffixes like co.uk that unrelated
// sites share. The name "shared" is open to it although it is a single label. A numeric IPv4 host
// counts only as a whole, and an IPv6 host is refused in either spelling.
TEST_F(CookieJarTest, TheAccessMatrix) {
  // Names the vendor hosts for the length of this test; the trusted cases below depend on it.
  testing_support::ScopedVendorHosts vendor_hosts;
  struct Case {
    const char16_t* page;
    string16 domain;
    bool allowed;
  };
  // The string with the explicit length 4 keeps its embedded null character, which a plain literal
  // would lose. In the n.bc.d case the host ends with the text c.d but not at a label's start, so
  // it is refused.
  const Case cases[] = {
      {kCookieJarUntrustedPage, u"n.c.d", true},
      {kCookieJarUntrustedPage, u"N.C.D", true},
      {kCookieJarUntrustedPage, u"c.d", true},
      {kCookieJarUntrustedPage, u"*.c.d", true},
      {kCookieJarUntrustedPage, u".c.d", true},
      {kCookieJarUntrustedPage, u"shared", true},
      {kCookieJarUntrustedPage, u"e.f", false},
      {kCookieJarUntrustedPage, u"d", false},
      {kCookieJarUntrustedPage, u"x.n.c.d", false},
      {kCookieJarUntrustedPage, u"", false},
      {kCookieJarUntrustedPage, u"...", false},
      {kCookieJarUntrustedPage, u"c.d.", false},
      {kCookieJarUntrustedPage, string16(u"c.d\0", 4), false},
      {kCookieJarUntrustedPage, string16(5000, u'a') + u".c.d", false},
      {u"https://N.C.D:8443/", u"c.d", true},
      {u"https://n.bc.d/", u"c.d", false},
      {u"https://x.co.uk/", u"co.uk", false},
      {u"https://x.co.uk/", u"*.co.uk", false},
      {u"https://x.co.uk./", u"co.uk.", false},
      {u"https://x.co.uk/", u"x.co.uk", true},
      {u"https://a.com/", u"com", false},
      {u"https://localhost/", u"localhost", false},
      {u"http://10.0.0.1/", u"10.0.0.1", true},
      {u"http://10.0.0.1/", u"0.0.1", false},
      {u"http://[::1]/", u"::1", false},
      {u"http://[::1]/", u"[::1]", false},
      {u"not a url", u"c.d", false},
      // Trusted pages may use any domain; http and look-alikes are not trusted.
      {kCookieJarTrustedPage, u"e.f", true},
      {kCookieJarTrustedPage, u"co.uk", true},
      {u"http://www.vistrama.com/", u"e.f", false},
      {u"https://www.vistrama.com.e.f/", u"e.f", true},  // its own host's parent
      {u"https://www.vistrama.com.e.f/", u"g.h", false},
      {u"https://evilvistrama.com/", u"vistrama.com", false},
  };
  for (const Case& c : cases) {
    // The domain is cut for the trace because one case is over 5000 characters long.
    SCOPED_TRACE(U8(c.page) + " " + U8(c.domain.substr(0, 40)));
    EXPECT_EQ(jar_->IsAccessAllowed(c.page, c.domain), c.allowed);
  }
}

// setCookie takes exactly domain, name, expiry and value, and getCookie exactly domain and name.
// Any other call answers null, just as a successful setCookie does, so the tests look into the
// store and the jar to see what happened.
TEST_F(CookieJarTest, TheScriptObjectTakesOnlyItsTwoShapes) {
  ObjectWrapperPtr object = jar_->GetScriptObject(kCookieJarUntrustedPage);
  ASSERT_TRUE(object);
  EXPECT_EQ(CallJar(object, u"setCookie",
                    {CookieText(u"n.c.d"), CookieText(u"a"), CookieNumber(-1), CookieText(u"v")}),
            nullptr);
  VariantPtr found = CallJar(object, u"getCookie", {CookieText(u"c.d"), CookieText(u"a")});
  EXPECT_EQ(found, nullptr) << "stored under n.c.d, not found for its parent";
  // The jar's own search would reach n.c.d from here and find the cookie, so the null comes from
  // the access check.
  found = CallJar(object, u"getCookie", {CookieText(u"x.n.c.d"), CookieText(u"a")});
  EXPECT_EQ(found, nullptr) << "x.n.c.d is not the page's to read";
  found = CallJar(object, u"getCookie", {CookieText(u"n.c.d"), CookieText(u"a")});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetType(), Variant::kTypeString);
  EXPECT_EQ(found->GetString(), u"v");
  // The store must be empty again, as each case below expects a count of zero rows.
  jar_->DeleteCookie(u"n.c.d", u"a", false);

  struct Case {
    const char* name;
    VariantList args;
  };
  const VariantPtr d = CookieText(u"n.c.d");
  const VariantPtr n = CookieText(u"a");
  const VariantPtr v = CookieText(u"v");
  // An expiry has to be a number that fits in 64 signed bits. The value 2^63 is one more than the
  // largest of them, and a double cannot hold that largest value exactly, so the bound itself must
  // be refused. The text "-1" is refused too: it is not converted.
  const Case set_cases[] = {
      {"no arguments", {}},
      {"three", {d, n, CookieNumber(-1)}},
      {"five", {d, n, CookieNumber(-1), v, v}},
      {"text as expiry", {d, n, CookieText(u"-1"), v}},
      {"an object as expiry", {d, n, InMemoryVariant::Object(), v}},
      {"undefined as expiry", {d, n, InMemoryVariant::Undefined(), v}},
      {"NaN", {d, n, CookieNumber(std::nan("")), v}},
      {"infinity", {d, n, CookieNumber(std::numeric_limits<double>::infinity()), v}},
      {"beyond 64 bits", {d, n, CookieNumber(1e30), v}},
      {"2^63", {d, n, CookieNumber(9223372036854775808.0), v}},
      {"an object as domain", {InMemoryVariant::Object(), n, CookieNumber(-1), v}},
      {"a domain of others", {CookieText(u"e.f"), n, CookieNumber(-1), v}},
  };
  for (const Case& c : set_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CallJar(object, u"setCookie", c.args), nullptr);
    // The count covers every domain, so it would also show a cookie written under e.f.
    EXPECT_EQ(StoredRows(), 0u) << "nothing stored";
    EXPECT_EQ(Read(u"n.c.d", u"a"), "(none)");
    EXPECT_EQ(Read(u"n.c.d", u""), "(none)");
  }
  // Not an array at all.
  EXPECT_EQ(object->GetMethod(u"setCookie")(nullptr), nullptr);
  EXPECT_EQ(object->GetMethod(u"setCookie")(CookieText(u"n.c.d")), nullptr);
  EXPECT_EQ(StoredRows(), 0u);

  // With a cookie in place that the right arguments would find, a null below is due to the
  // arguments and not to an empty jar.
  ASSERT_TRUE(jar_->SetCookie(u"n.c.d", u"a", CookieJar::kNeverExpires, u"v"));
  const Case get_cases[] = {
      {"no arguments", {}},
      {"one", {d}},
      {"three", {d, n, n}},
      {"a number as name", {d, InMemoryVariant::Int(5)}},
  };
  for (const Case& c : get_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CallJar(object, u"getCookie", c.args), nullptr);
  }
  EXPECT_EQ(object->GetMethod(u"getCookie")(nullptr), nullptr);

  // Numbers of every kind are expiries; a name that is no text reads as "".
  CallJar(object, u"setCookie", {d, InMemoryVariant::Int(5), InMemoryVariant::Int(-1), v});
  EXPECT_EQ(Read(u"n.c.d", u""), "v");
  // The fraction of a millisecond is dropped, so .9 does not round up.
  CallJar(object, u"setCookie", {d, CookieText(u"later"), CookieNumber(4102444800000.9), v});
  const std::vector<std::string> rows = Rows(u"n.c.d");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "later_expiretime=4102444800000"), rows.end());
  CallJar(object, u"setCookie", {d, CookieText(u"b"), InMemoryVariant::Bool(false), v});
  EXPECT_EQ(Read(u"n.c.d", u"b"), "v") << "false is 0: a session cookie";
  // Deleting it as a session cookie succeeds, which shows that it did not go to the store.
  EXPECT_TRUE(jar_->DeleteCookie(u"n.c.d", u"b", true));
  CallJar(object, u"setCookie", {d, CookieText(u"t"), InMemoryVariant::Bool(true), v});
  EXPECT_EQ(Read(u"n.c.d", u"t"), "(none)") << "true is 1 ms after 1970: expired";
}

// Lengths are counted in UTF-16 units: 4096 for a domain, 128 for a name and 16384 for a value.
// Longer texts are cut, not refused, and getCookie cuts its arguments in the same way, so a page
// finds its cookie again under the long text.
TEST_F(CookieJarTest, ScriptTextsAreCutToTheLimits) {
  testing_support::ScopedVendorHosts vendor_hosts;
  ObjectWrapperPtr object = jar_->GetScriptObject(kCookieJarTrustedPage);
  // The first 4092 letters and ".c.d" make exactly 4096 units, so the cut removes just "zzzz".
  // Such a domain is outside an ordinary page's reach, which is why the trusted page is used.
  const string16 long_domain = string16(4096 - 4, u'a') + u".c.d" + u"zzzz";
  const string16 cut_domain = long_domain.substr(0, 4096);
  struct Case {
    const char* name;
    string16 name_text;
    string16 value;
    string16 stored_name;
    size_t stored_value_length;
  };
  // The emoji takes two units. After 127 letters the cut at 128 would keep only its first half, so
  // 127 units stay; in the value 16383 stay for the same reason.
  const Case cases[] = {
      {"at the limits", string16(128, u'n'), string16(16384, u'v'), string16(128, u'n'), 16384},
      {"over them", string16(200, u'm'), string16(20000, u'v'), string16(128, u'm'), 16384},
      // A cut inside a surrogate pair drops the pair's first half.
      {"a pair at the cut", string16(127, u'p') + u"\U0001F600",
       string16(16383, u'v') + u"\U0001F600", string16(127, u'p'), 16383},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallJar(
        object, u"setCookie",
        {CookieText(long_domain), CookieText(c.name_text), CookieNumber(-1), CookieText(c.value)});
    string16 value;
    ASSERT_TRUE(jar_->GetCookie(cut_domain, c.stored_name, &value));
    EXPECT_EQ(value.size(), c.stored_value_length);
    EXPECT_EQ(value, c.value.substr(0, c.stored_value_length));
    VariantPtr read =
        CallJar(object, u"getCookie", {CookieText(long_domain), CookieText(c.name_text)});
    ASSERT_TRUE(read) << "getCookie cuts the same way";
    EXPECT_EQ(read->GetString(), value);
  }
}

TEST_F(CookieJarTest, UntrustedPagesKeepWithinTheirQuotas) {
  testing_support::ScopedVendorHosts vendor_hosts;
  // The session pass comes first: it writes nothing to the store and its cookies end with its jar,
  // so the persistent pass also starts from nothing.
  for (const int64_t expiry : {CookieJar::kSessionCookie, CookieJar::kNeverExpires}) {
    SCOPED_TRACE(expiry);
    CookieJar jar(store_.get());
    ObjectWrapperPtr page = jar.GetScriptObject(u"https://h0.q.r/");
    // setCookie answers null whether it stored or refused, so the result is read back. Comparing
    // the value matters: after a refused replacement the old cookie is still found.
    auto set = [&](const ObjectWrapperPtr& object, const string16& domain, const string16& name,
                   const string16& value) {
      CallJar(object, u"setCookie",
              {CookieText(domain), CookieText(name), CookieNumber(static_cast<double>(expiry)),
               CookieText(value)});
      string16 read;
      return jar.GetCookie(domain, name, &read) && read == value;
    };
    // All the names are four characters long, so cookies with equal values have equal sizes.
    auto name_of = [](int i) { return u"k" + Int64ToString16(100 + i); };

    // 50 small cookies a domain; the 51st is refused, replacing one is not.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(set(page, u"h0.q.r", name_of(i), u"x")) << i;
    // Refused for its number alone, as the values are one character each. Replacing k103 next adds
    // no cookie and is allowed.
    EXPECT_FALSE(set(page, u"h0.q.r", name_of(50), u"x"));
    EXPECT_TRUE(set(page, u"h0.q.r", name_of(3), u"y"));
    // The parent is a domain of its own.
    EXPECT_TRUE(set(page, u"q.r", name_of(0), u"x"));
    // Empties both domains, so that the size checks below count only their own cookies.
    for (int i = 0; i < 50; ++i) jar.DeleteCookie(u"h0.q.r", name_of(i), expiry == 0);
    jar.DeleteCookie(u"q.r", name_of(0), expiry == 0);

    // 256 KB a domain: fifteen 16 KB cookies fit, a sixteenth does not, and
    // a value grown past the quota keeps the old one.
    const string16 big(16384, u'b');
    // Fifteen values make 245760 characters. A sixteenth would bring the values alone to 262144,
    // which is all of 256 KB before anything is counted for names.
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(set(page, u"h0.q.r", name_of(i), big)) << i;
    EXPECT_FALSE(set(page, u"h0.q.r", name_of(15), big));
    // Shrinking k100 leaves fourteen big cookies, which makes room for k115. Growing k100 back
    // would make sixteen big ones, so that is refused and "small" stays.
    ASSERT_TRUE(set(page, u"h0.q.r", name_of(0), u"small"));
    EXPECT_TRUE(set(page, u"h0.q.r", name_of(15), big));
    EXPECT_FALSE(set(page, u"h0.q.r", name_of(0), big));
    string16 kept;
    ASSERT_TRUE(jar.GetCookie(u"h0.q.r", name_of(0), &kept));
    EXPECT_EQ(kept, u"small");

    // 4 MB in all: sixteen more domains of fifteen 16 KB cookies fill the
    // jar; the next ones do not fit.
    for (int host = 1; host <= 17; ++host) {
      const string16 domain = u"h" + Int64ToString16(host) + u".q.r";
      // Each host needs a script object of its own, because an untrusted page may not use the
      // domain of a sibling host.
      ObjectWrapperPtr other = jar.GetScriptObject(u"https://" + domain + u"/");
      for (int i = 0; i < 15; ++i) {
        const bool stored = set(other, domain, name_of(i), big);
        // Sixteen more domains fit whole; the seventeenth already goes over.
        if (host <= 16) {
          ASSERT_TRUE(stored) << U8(domain) << " " << i;
        } else {
          EXPECT_FALSE(stored) << i;
        }
      }
    }
    ObjectWrapperPtr last = jar.GetScriptObject(u"https://h18.q.r/");
    EXPECT_FALSE(set(last, u"h18.q.r", name_of(0), big));
    EXPECT_TRUE(set(last, u"h18.q.r", name_of(0), u"e")) << "a small one still fits";

    // Trusted pages and the engine itself are not held to the quotas.
    ObjectWrapperPtr trusted = jar.GetScriptObject(kCookieJarTrustedPage);
    // The jar is nearly full and this value was just refused to an untrusted page, so its success
    // shows that the quotas are skipped.
    EXPECT_TRUE(set(trusted, u"h18.q.r", name_of(1), big));
    EXPECT_TRUE(jar.SetCookie(u"h19.q.r", u"x", expiry, big));
  }
}

// The child opens the same store folder and asks for b.c.d, so it must also search the parent to
// find what is stored under c.d. It exits with 0 and prints the value, or exits with 1 and prints
// nothing when there is no such cookie.
TEST_F(CookieJarTest, ASecondProcessSeesThePersistentCookies) {
  ASSERT_TRUE(jar_->SetCookie(u"*.c.d", u"kept", CookieJar::kNeverExpires, u"value \u00e9"));
  ASSERT_TRUE(jar_->SetCookie(u"c.d", u"session", CookieJar::kSessionCookie, u"s"));
  // The second process reads the real clock: 2100-01-01.
  ASSERT_TRUE(jar_->SetCookie(u"c.d", u"later", 4102444800000, u"l"));
  struct Case {
    const char* name;
    int exit_code;
    const char* out;
  };
  const Case cases[] = {
      {"kept", 0, "value \xc3\xa9\n"},
      {"session", 1, ""},  // only this process's
      {"later", 0, "l\n"},
      {"missing", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::ChildResult child =
        testing_support::RunChild({VISTRAMA_COOKIE_JAR_READER, temp_.path(), "b.c.d", c.name});
    EXPECT_EQ(child.exit_code, c.exit_code) << child.err;
    EXPECT_EQ(child.out, c.out);
  }
}

// Page script can hold the object longer than the jar lives, so its methods must notice that the
// jar is gone. The page may use n.c.d, so the null is not a refusal of access, and the store is
// still open, so the zero rows show that nothing is written without the jar.
TEST_F(CookieJarTest, TheScriptObjectOutlivesItsJarQuietly) {
  ObjectWrapperPtr object;
  {
    CookieJar jar(store_.get());
    object = jar.GetScriptObject(kCookieJarUntrustedPage);
    jar.SetCookie(u"n.c.d", u"a", CookieJar::kSessionCookie, u"v");
  }
  EXPECT_EQ(CallJar(object, u"getCookie", {CookieText(u"n.c.d"), CookieText(u"a")}), nullptr);
  EXPECT_EQ(CallJar(object, u"setCookie",
                    {CookieText(u"n.c.d"), CookieText(u"a"), CookieNumber(-1), CookieText(u"v")}),
            nullptr);
  EXPECT_EQ(StoredRows(), 0u);
}

}  // namespace
}  // namespace tesselo
