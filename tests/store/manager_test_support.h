// What the tests of the object managers share: a fixture that starts and
// leaves every manager empty with notices off, recorders of the notices,
// valid objects and a count of the store worker's tasks.
#ifndef VISTRAMA_TESTS_STORE_MANAGER_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_STORE_MANAGER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/detached_thread.h"
#include "core/foundation/worker_pool.h"
#include "core/store/attachment.h"
#include "core/store/collection.h"
#include "core/store/contact.h"
#include "core/store/ds_object_db.h"
#include "core/store/ds_object_manager.h"
#include "core/store/feed.h"
#include "core/store/login_manager.h"
#include "core/store/message.h"
#include "foundation/main_queue_pump.h"

namespace tesselo {

template <class T>
class NoticeRecorder : public sigslot::has_slots<> {
 public:
  NoticeRecorder() { DsObjectManagerT<T>::Changed().connect(this, &NoticeRecorder::OnNotices); }
  void OnNotices(const DsObjectManager::Notifications& notices) { batches.push_back(notices); }
  std::vector<DsObjectManager::Notifications> batches;
};

inline std::shared_ptr<Feed> MakeFeed(uint64_t id, const string16& link = u"http://feed/") {
  auto feed = std::make_shared<Feed>();
  feed->set_id(id);
  feed->set_revision(1);
  feed->weblink_ = link;
  return feed;
}

inline std::shared_ptr<Attachment> MakeAttachment(uint64_t id, const string16& guid = u"g") {
  auto attachment = std::make_shared<Attachment>();
  attachment->set_id(id);
  attachment->set_revision(1);
  attachment->item_->guid_ = guid;
  attachment->item_->link_ = u"http://item/";
  return attachment;
}

// Counts the tasks that end on the store worker from now on.
class StoreWorkerTasks {
 public:
  StoreWorkerTasks() : state_(std::make_shared<State>()) {
    std::shared_ptr<State> state = state_;
    SetTaskRanHookForTesting([state] {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (state->worker != std::this_thread::get_id()) return;
      ++state->ended;
      if (state->probe_ran) state->probe_ended = true;
      state->changed.notify_all();
    });
    // The finding task runs after every task posted before it; its own end
    // is not counted.
    GetStoreWorkerPool()->Post([state] {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->worker = std::this_thread::get_id();
    });
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->ended > 0; });
    state_->ended = 0;
  }
  ~StoreWorkerTasks() { SetTaskRanHookForTesting(nullptr); }

  // A task's end is counted after the task ran, so a test that learnt
  // through the main queue that a task ran may still be ahead of its count.
  // A probe through the one store worker waits until every earlier end is
  // counted; the probe itself is not.
  int Count() const {
    std::shared_ptr<State> state = state_;
    GetStoreWorkerPool()->Post([state] {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->probe_ran = true;
    });
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->probe_ended; });
    state_->probe_ran = false;
    state_->probe_ended = false;
    return --state_->ended;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id worker;
    int ended = 0;
    bool probe_ran = false;
    bool probe_ended = false;
  };
  std::shared_ptr<State> state_;
};

// The object rows are written while it lives.
class ScopedDsObjectsSetting {
 public:
  ScopedDsObjectsSetting() {
    ConfigSettings::Instance()->Set(DsObjectDb::kSettingsSection, u"DsObjects", u"true");
  }
  ~ScopedDsObjectsSetting() {
    ConfigSettings::Instance()->Remove(DsObjectDb::kSettingsSection, u"DsObjects");
  }
};

// The managers live for the process: each test starts and ends with all of
// them empty, notices off and the session logged out.
inline void ResetManagersForTesting() {
  LoginManager::Instance()->SetState(kLoginStateNotLoggedIn);
  FeedManager::Instance()->Clear();
  FeedManager::Instance()->SetNotificationsEnabled(false);
  AttachmentManager::Instance()->Clear();
  AttachmentManager::Instance()->SetNotificationsEnabled(false);
  CollectionManager::Instance()->Clear();
  CollectionManager::Instance()->SetNotificationsEnabled(false);
  ContactManager::Instance()->Clear();
  ContactManager::Instance()->SetNotificationsEnabled(false);
  MessageManager::Instance()->Clear();
  MessageManager::Instance()->SetNotificationsEnabled(false);
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetManagersForTesting(); }
  void TearDown() override {
    pump_.Drain();
    ResetManagersForTesting();
  }

  MainQueuePump pump_;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_STORE_MANAGER_TEST_SUPPORT_H_
