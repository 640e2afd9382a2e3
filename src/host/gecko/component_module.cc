/*
 * Fills the constant tables from which the browser learns the component's classes, contracts and
 * categories. A category row names a contract, the contract row leads to a class id, and the class
 * row holds the constructor.
 */
#include "host/gecko/component_module.h"

#include "host/gecko/tesselo_context.h"
#include "host/gecko/tesselo_interfaces.h"
#include "host/gecko/tesselo_manager.h"

namespace tesselo {
namespace {

// The null row ends the table, as kTesseloModule passes no counts.
constexpr XpcModule::ClassEntry kClasses[] = {
    {&kTesseloManagerCid, true, &TesseloManager::Construct},
    {&kTesseloContextCid, false, &TesseloContext::Construct},
    {nullptr, false, nullptr},
};

constexpr XpcModule::ContractEntry kContracts[] = {
    {kTesseloManagerContract, &kTesseloManagerCid},
    {kTesseloContextContract, &kTesseloContextCid},
    {nullptr, nullptr},
};

constexpr XpcModule::CategoryEntry kCategories[] = {
    {"profile-after-change", "TesseloManager", kTesseloManagerContract},
    {"JavaScript-global-constructor", "TesseloContext", kTesseloContextContract},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const XpcModule kTesseloModule = {
    XpcModule::kVersion, kClasses, kContracts, kCategories, nullptr, nullptr, nullptr,
};

}  // namespace tesselo
