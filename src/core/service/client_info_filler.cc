/*
 * Provides one shared filler that leaves the caller's record untouched, for use while no other is
 * installed.
 */
#include "core/service/client_info_filler.h"

namespace tesselo {
namespace {

class NoClientInfo final : public ClientInfoFiller {
 public:
  void FillClientInfo(ClientInfo*) override {}
};

}  // namespace

ClientInfoFiller* ClientInfoFiller::Fallback() {
  static ClientInfoFiller* const filler = new NoClientInfo;
  return filler;
}

}  // namespace tesselo
