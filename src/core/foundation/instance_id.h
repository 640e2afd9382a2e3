// The installation's identity: 16 random bytes kept, Base64, under
// "InstanceId" in the browser store. Its text form names the data folder and
// travels to the services.
#ifndef VISTRAMA_CORE_FOUNDATION_INSTANCE_ID_H_
#define VISTRAMA_CORE_FOUNDATION_INSTANCE_ID_H_

#include "core/foundation/browser_storage.h"
#include "core/foundation/string16.h"

namespace tesselo {

// The id text of this installation (see FormatInstanceId) from
// BrowserStorage::Get(). The first call in the process loads or creates
// it; later calls give that same text even when the store failed to keep it,
// so the data folder it names cannot change under a running process. Any
// thread.
string16 GetInstanceId();

// Loads the id from `store` (creating and storing a new one when needed) and
// formats it as 36 lower-case characters, 8-4-4-4-12, bytes in stored order.
// Not cached. Thread: that of `store`.
string16 FormatInstanceId(BrowserStorage* store);

// Fills `id` with the 16 bytes stored in `store`. When none are stored, or the
// stored text does not decode to exactly 16 bytes, makes a new random id and
// stores it with BrowserStorage::CompareAndSet, then reads it back: when
// another process stored its own id first, that one is used. When the store
// keeps nothing, the new id is used all the same. Always true.
bool LoadInstanceIdBytes(BrowserStorage* store, unsigned char id[16]);

// Tests only: forgets the id GetInstanceId keeps, so that the next call reads
// the store again.
void ResetInstanceIdForTesting();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_INSTANCE_ID_H_
