// A second engine process resuming the session that another process stored:
// it opens the object database of FOLDER, points the login and sharing
// addresses at the given bases, calls Reauthenticate and prints the state it
// ends in and the stored user id, as "STATE USERID".
//
//   store_session_resumer FOLDER LOGIN_BASE SHARING_BASE

#include <cstdio>
#include <future>
#include <string>

#include "core/foundation/config_settings.h"
#include "core/foundation/http_request.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "core/store/ds_object_db.h"
#include "core/store/ds_object_manager.h"
#include "core/store/login_manager.h"
#include "core/store/ts_server_api.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "support/patience.h"

int main(int argc, char** argv) {
  using namespace tesselo;
  if (argc != 4) return 2;
  MainLoopLinux loop;
  HttpRequestCurlFactory factory;
  HttpRequestFactory::ScopedInstall install(&factory);
  ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceLogin", Utf8ToUtf16(argv[2]));
  ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceSharing", Utf8ToUtf16(argv[3]));
  SetTrustedHostsForTesting({}, {u"127.0.0.1"});
  DsObjectDb db;
  db.OpenInFolder(Utf8ToUtf16(argv[1]));
  if (!db.IsOpen()) return 3;
  DsObjectManager::set_database(&db);
  LoginManager* login = LoginManager::Instance();
  login->Reauthenticate();
  loop.RunUntil(
      [login] {
        return login->state() == kLoginStateLoggedIn || login->state() == kLoginStateLoginFailed ||
               login->state() == kLoginStateNotLoggedIn;
      },
      tesselo::testing_support::kPatienceSeconds);
  const string16 state = login->state();
  // A resumed session starts the poll loop, whose List replies are read on
  // the store worker: they end before the process does.
  loop.RunUntil([] { return TSServerRequest::LiveCount() == 0; },
                tesselo::testing_support::kPatienceSeconds);
  std::promise<void> drained;
  GetStoreWorkerPool()->Post([&drained] { drained.set_value(); });
  drained.get_future().wait();
  loop.RunOnce(0.0);
  std::printf("%s %llu\n", Utf16ToUtf8(state).c_str(),
              static_cast<unsigned long long>(login->login().userId_));
  DsObjectManager::set_database(nullptr);
  return 0;
}
