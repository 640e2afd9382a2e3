#ifndef VISTRAMA_CORE_FOUNDATION_DOM_LOADER_POSIX_H_
#define VISTRAMA_CORE_FOUNDATION_DOM_LOADER_POSIX_H_

#include <memory>

#include "core/foundation/dom_loader.h"

namespace tesselo {

// Parses each response on a detached thread of its own and frees itself on
// the main thread once released and no parse runs.
class DomLoaderPosix : public DomLoader {
 public:
  DomLoaderPosix(const string16& url, int32_t mode, DomLoaderCallback callback, uint64_t user_value,
                 std::shared_ptr<DomLoaderContext> context,
                 std::shared_ptr<DomStreamReader> reader);

  void Release() override;

 private:
  struct DomLoaderData_;

  ~DomLoaderPosix() override;
  void OnFetchDone(FetchResponse response) override;
  static void Parse(std::shared_ptr<DomLoaderData_> data);
  void FinishParse(std::shared_ptr<DomLoaderData_> data);
  void PostDeletion();

  bool parsePending_ = false;  // main thread
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_DOM_LOADER_POSIX_H_
