#include "core/store/ts_server_api.h"

#include "core/store/collection.h"

namespace tesselo {

TSServerApi* TSServerApi::Instance() {
  static TSServerApi* const instance = new TSServerApi();
  return instance;
}

void TSServerApi::EditCollections(const std::vector<std::shared_ptr<Collection>>& edits) {
  edited_.push_back(edits);
}

}  // namespace tesselo
