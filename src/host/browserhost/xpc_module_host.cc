/*
 * Loads an engine library and plays the browser's start-up over its module record. A loader gives
 * the record or the legacy module, and StartXpcModule then joins contracts to classes by class id,
 * hands plain classes to the host and keeps the constructors of services aside until a category
 * entry asks for one. The start-up topic goes out last, when those services are registered.
 * ForEachScriptLine stands apart and splits a program's script into words.
 */
#include "host/browserhost/xpc_module_host.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace tesselo {

namespace {

// Kept loaded to the end of the process, as the browser does.
void* LoadEngineLibrary(const std::string& path, std::string* error) {
  // RTLD_NOW binds undefined functions here, so a missing one fails the load with a reason instead
  // of stopping the process at a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) *error = "cannot load " + path + ": " + dlerror();
  return handle;
}

}  // namespace

const XpcModule* LoadXpcModuleLibrary(const std::string& path, std::string* error) {
  void* handle = LoadEngineLibrary(path, error);
  if (handle == nullptr) return nullptr;
  auto* record = static_cast<const XpcModule* const*>(dlsym(handle, "NSModule"));
  // The symbol is itself a pointer to the record, so both levels are tested before the version is
  // read; a record of another version is reported like a missing one.
  if (record == nullptr || *record == nullptr || (*record)->version != XpcModule::kVersion) {
    *error = path + " has no module record";
    return nullptr;
  }
  return *record;
}

XpcPtr<nsIModule> LoadXpcLegacyModuleLibrary(const std::string& path, std::string* error) {
  void* handle = LoadEngineLibrary(path, error);
  if (handle == nullptr) return nullptr;
  auto get_module = reinterpret_cast<XpcGetModuleProc>(dlsym(handle, "NSGetModule"));
  XpcPtr<nsIModule> module;
  // A success code with no module behind it counts as a failure too.
  if (get_module == nullptr || XpcFailed(get_module(nullptr, path.c_str(), module.Receive())) ||
      !module) {
    *error = path + " has no module";
    return nullptr;
  }
  return module;
}

std::map<std::string, XpcPtr<nsISupports>> StartXpcModule(
    XpcHost* host, const XpcModule& module, const std::function<void(const std::string&)>& report) {
  std::map<std::string, XpcModule::Constructor> service_makers;
  for (const XpcModule::ContractEntry* contract = module.contracts;
       contract != nullptr && contract->contract_id != nullptr; ++contract) {
    for (const XpcModule::ClassEntry* entry = module.classes;
         entry != nullptr && entry->cid != nullptr; ++entry) {
      // Contracts name their class by id, so several contracts may share one class; a contract
      // whose id matches no class is passed over.
      if (!entry->cid->Equals(*contract->cid)) continue;
      const XpcModule::Constructor make = entry->constructor;
      if (entry->service) {
        service_makers[contract->contract_id] = make;
      } else {
        // The constructor is captured by value, as the host calls this long after the loop. A
        // failed construction yields null, even if the constructor had left something in `object`.
        host->RegisterClass(contract->contract_id, [make]() {
          XpcPtr<nsISupports> object;
          if (XpcFailed(make(nullptr, nsISupports::kIID, object.ReceiveVoid()))) object.reset();
          return object;
        });
      }
    }
  }
  std::map<std::string, XpcPtr<nsISupports>> services;
  XpcPtr<nsICategoryManager> categories =
      XpcGetService<nsICategoryManager>(kXpcCategoryManagerContract);
  for (const XpcModule::CategoryEntry* entry = module.categories;
       entry != nullptr && entry->category != nullptr; ++entry) {
    // Without a category manager the entry is still reported, and its service still made.
    if (categories) categories->AddCategoryEntry(entry->category, entry->entry, entry->value, true);
    report(std::string("category ") + entry->category + " " + entry->entry + " " + entry->value);
    // For this category the entry's value is taken as the contract id of the service to start.
    if (std::strcmp(entry->category, "profile-after-change") != 0) continue;
    auto found = service_makers.find(entry->value);
    if (found == service_makers.end()) continue;
    XpcPtr<nsISupports> service;
    const nsresult made = found->second(nullptr, nsISupports::kIID, service.ReceiveVoid());
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08x", static_cast<unsigned>(made));
    report(std::string("service ") + entry->value + " " + code);
    if (XpcFailed(made)) continue;
    // The host and the returned map each hold a reference; a service that failed was reported
    // above but reaches neither.
    host->RegisterService(entry->value, service.get());
    services[entry->value] = service;
  }
  report("topic profile-after-change");
  host->NotifyObservers("profile-after-change");
  return services;
}

void ForEachScriptLine(std::istream& script,
                       const std::function<void(const std::vector<std::string>&)>& run) {
  std::string line;
  while (std::getline(script, line)) {
    std::istringstream words_in(line);
    std::vector<std::string> words;
    for (std::string word; words_in >> word;) words.push_back(word);
    // The test is on the first word, so an indented '#' also marks a comment, while "run # x"
    // passes on three words.
    if (words.empty() || words[0][0] == '#') continue;
    run(words);
  }
}

}  // namespace tesselo
