// ContactManager::Search over 10,000 contacts for one- and two-letter
// prefixes, against a plain case-insensitive prefix scan of the same first
// names and a sort of what it found, in the same run.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "baseline.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/utf.h"
#include "core/store/contact.h"
#include "core/store/login_manager.h"

namespace tesselo {
namespace {

constexpr int kContacts = 10000;

// Names made of syllables, so that prefixes hit about as often as in a real
// address book.
std::string Name(unsigned seed, int syllables) {
  static const char* const kSyllables[] = {"ma", "ri", "an", "jo", "el", "ka", "to", "ne",
                                           "sa", "li", "be", "ro", "de", "mi", "na", "su"};
  std::string name;
  for (int i = 0; i < syllables; ++i) {
    seed = seed * 1103515245u + 12345u;
    name += kSyllables[(seed >> 16) % 16];
  }
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

struct Book {
  std::vector<string16> firstNames;
};

// The contacts go into the ContactManager once, as the server would send
// them; the session is logged in so that Search answers.
const Book& TheBook() {
  static const Book book = [] {
    Book made;
    std::vector<DsObjectPtr> contacts;
    for (int i = 1; i <= kContacts; ++i) {
      auto contact = std::make_shared<Contact>();
      contact->set_id(static_cast<uint64_t>(i));
      contact->set_revision(1);
      contact->firstname_ = Utf8ToUtf16(Name(i, 2 + i % 2));
      contact->lastname_ = Utf8ToUtf16(Name(i * 7919u, 3));
      contact->routes_.emplace_back(
          Utf8ToUtf16("Email:" + Name(i * 31u, 2) + "." + std::to_string(i) + "@example.org"));
      made.firstNames.push_back(contact->firstname_);
      contacts.push_back(contact);
    }
    ContactManager::Instance()->ApplyServerObjects(contacts, false);
    LoginManager::Instance()->SetState(kLoginStateLoggedIn);
    return made;
  }();
  return book;
}

void ContactSearch(benchmark::State& state, const string16& prefix) {
  TheBook();
  size_t found = 0;
  for (auto _ : state) {
    ContactSearchResult result =
        ContactManager::Instance()->Search(kContactOrderByFirstName, prefix);
    found = result.contacts().size();
    benchmark::DoNotOptimize(result.Next());
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * kContacts);
}

// The least a completion can do: the first names that begin with the
// prefix, ignoring case, lowered and sorted.
void PrefixScanAndSort(benchmark::State& state, const string16& prefix) {
  const Book& book = TheBook();
  size_t found = 0;
  for (auto _ : state) {
    std::vector<string16> keys;
    for (const string16& name : book.firstNames) {
      if (StartsWithIgnoreCase(name, prefix)) keys.push_back(LowerAscii(name));
    }
    std::sort(keys.begin(), keys.end());
    found = keys.size();
    benchmark::DoNotOptimize(keys.data());
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * kContacts);
}

void BM_ContactSearchOneLetter(benchmark::State& state) { ContactSearch(state, u"m"); }
void BM_ContactSearchTwoLetters(benchmark::State& state) { ContactSearch(state, u"ma"); }
void BM_PrefixScanOneLetter(benchmark::State& state) { PrefixScanAndSort(state, u"m"); }
void BM_PrefixScanTwoLetters(benchmark::State& state) { PrefixScanAndSort(state, u"ma"); }

VISTRAMA_BENCHMARK_WITH_BASELINE("ContactSearch/10000 contacts, prefix \"m\"",
                                 BM_ContactSearchOneLetter, "prefix scan and sort",
                                 BM_PrefixScanOneLetter);
VISTRAMA_BENCHMARK_WITH_BASELINE("ContactSearch/10000 contacts, prefix \"ma\"",
                                 BM_ContactSearchTwoLetters, "prefix scan and sort",
                                 BM_PrefixScanTwoLetters);

}  // namespace
}  // namespace tesselo
