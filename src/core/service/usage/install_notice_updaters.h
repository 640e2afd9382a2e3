// The notices the log service hears of an installation's life: the install or
// upgrade notice that start-up sends when the version changed (with the
// welcome page one second later and the download partner id the service
// assigns), and the disable and uninstall notices, written to the data
// folder at every install or upgrade so that the host only has to send one
// when the user acts.
#ifndef VISTRAMA_CORE_SERVICE_USAGE_INSTALL_NOTICE_UPDATERS_H_
#define VISTRAMA_CORE_SERVICE_USAGE_INSTALL_NOTICE_UPDATERS_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/foundation/string16.h"
#include "core/service/base_updater.h"
#include "core/service/usage/usage_sources.h"

namespace tesselo {

// Main thread only. Settings-store keys: "Prefs"/"Misc"/"ShowWelcomeOnUpdate"
// (the welcome page is due while it is absent or exactly "true"),
// "Stats"/"StatsV2"/"IsFirstLaunchSinceUpgrade", "LastUpdateTimestamp",
// "InstallTimestamp", and "Prefs"/"DownloadPartner"/"dlpId".
class FargroveWelcomeUpdater : public BaseUpdater {
 public:
  // How long after a due install notice the welcome page opens.
  static constexpr double kWelcomeDelaySeconds = 1.0;

  // The process's updater over the process's sources: made on first use,
  // never freed.
  static FargroveWelcomeUpdater* Instance();

  explicit FargroveWelcomeUpdater(const UsageSources& sources = {});
  ~FargroveWelcomeUpdater() override;

  // VersionCheck::kNewInstall (1) or kUpdate (2); start-up sets it before
  // Update.
  void set_install_mode(int32_t mode) { installMode_ = mode; }
  int32_t install_mode() const { return installMode_; }

  // When the welcome page is due: the first-launch flag and the time stamps
  // are stored, the page is marked shown and scheduled; then, always, the
  // install notice goes out ("Content-type", "Connection": close).
  void Update() override;

  // The welcome page is scheduled and has not opened yet.
  bool welcome_scheduled() const { return welcomeTimer_ != nullptr; }
  // A welcome page not opened yet stays closed: the engine is shutting down.
  void CancelWelcomePage() { welcomeTimer_.reset(); }

 protected:
  void OnTimer() override {}
  // Stores this build's version and "ShowWelcomeOnUpdate" = "true", and the
  // partner id the reply assigns (else the built-in one while none is
  // stored).
  void OnSuccess(const DomNodePtr& root, const string16& text,
                 const std::vector<char>& body) override;
  // The built-in partner id, while none is stored; the version stays
  // unstored, so the next start sends again.
  void OnFailure(const string16& text, int status) override;

 private:
  bool WelcomeDue();
  void SendInstallNotice();
  // Opens the welcome page of the configuration in a new tab of the host
  // browser, when its address is one the service client may open.
  void OpenWelcomePage();
  // `partner_id` (empty: the built-in id, only while none is stored).
  void StorePartnerId(const string16& partner_id);

  UsageSources sources_;
  int32_t installMode_ = 0;
  std::unique_ptr<AsyncTimer> welcomeTimer_;
};

// Main thread only. The host sets the mode and calls Update when the user
// disables or removes the extension; the files stay for later actions.
class FargroveUninstallUpdater : public BaseUpdater {
 public:
  // The process's updater over the process's sources: made on first use,
  // never freed.
  static FargroveUninstallUpdater* Instance();

  explicit FargroveUninstallUpdater(const UsageSources& sources = {});

  // The schema's install mode: kDisable (3) or kUninstall (4).
  void set_install_mode(int32_t mode) { installMode_ = mode; }
  int32_t install_mode() const { return installMode_; }

  // Writes "disable.pb" and "uninstall.pb" to the data folder: the notice
  // with the client information, plain binary.
  void PrepareLogFiles();
  // Posts the whole file of the mode ("Content-type", "Connection": close),
  // without monitoring; any other mode reads and sends nothing.
  void Update() override;

 protected:
  void OnTimer() override {}
  void OnSuccess(const DomNodePtr&, const string16&, const std::vector<char>&) override {}
  void OnFailure(const string16&, int) override {}

 private:
  UsageSources sources_;
  int32_t installMode_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_USAGE_INSTALL_NOTICE_UPDATERS_H_
