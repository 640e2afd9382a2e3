/*
 * Holds the one installed lookup as a bare pointer; installing null takes it away again.
 */
#include "core/feeds/collection_lookup.h"

namespace tesselo {

namespace {
CollectionLookup* g_lookup = nullptr;
}  // namespace

CollectionLookup* CollectionLookup::Get() { return g_lookup; }

void CollectionLookup::Install(CollectionLookup* lookup) { g_lookup = lookup; }

}  // namespace tesselo
