// The requests the engine sends to the object server. For now only the
// collection edits, and they are kept here rather than sent: the request
// layer is not in the tree yet.
#ifndef VISTRAMA_CORE_STORE_TS_SERVER_API_H_
#define VISTRAMA_CORE_STORE_TS_SERVER_API_H_

#include <memory>
#include <vector>

namespace tesselo {

class Collection;

// Main thread.
class TSServerApi {
 public:
  static TSServerApi* Instance();

  // The request "Collections" / "Edit" with these edit records. Until
  // requests are sent, the records are kept in edited_.
  void EditCollections(const std::vector<std::shared_ptr<Collection>>& edits);

  std::vector<std::vector<std::shared_ptr<Collection>>> edited_;

 private:
  TSServerApi() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_TS_SERVER_API_H_
