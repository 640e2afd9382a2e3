/*
 * Exercises sigslot signals and has_slots receivers, whose connections are known to both sides, so
 * that either may be destroyed first. Receivers write to a log owned by the test, and the order of
 * its entries shows which slots ran and when. The first group changes connections between
 * emissions: duplicates, disconnecting, destruction, copying and assignment. The second group
 * changes them from inside a running slot, through an action that the receiver runs once. There
 * the emission must go on past removed records, and must stop when the signal itself is gone.
 */
#include "core/foundation/sigslot.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every receiver appends "<name>:<value>" to one shared log when called.
using Log = std::vector<std::string>;

// The log is borrowed and must outlive the receiver. Copying a receiver copies its name too, so
// entries from a copy look the same as those from the original.
class Receiver : public sigslot::has_slots<> {
 public:
  Receiver(std::string name, Log* log) : name_(std::move(name)), log_(log) {}

  void OnZero() { log_->push_back(name_); }
  void OnInt(int value) { log_->push_back(name_ + ":" + std::to_string(value)); }
  void OnIncrement(int& value) { ++value; }

  // Run once from the next call of OnRun, then forgotten.
  std::function<void()> action;
  void OnRun() {
    log_->push_back(name_);
    if (action) {
      // The action is moved to a local and cleared before it runs. It may emit again and come back
      // here, which would otherwise repeat it without end, or it may destroy this receiver, and
      // the running function must outlive that. For the same reason no member is touched after the
      // call.
      auto run = std::move(action);
      action = nullptr;
      run();
    }
  }

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  Log* log_;
};

TEST(Signal, EmitsToNoOneWithoutConnections) {
  sigslot::signal0<> zero;
  sigslot::signal1<int> one;
  zero.emit();
  one(3);
}

TEST(Signal, CallsSlotsInConnectionOrderWithTheArguments) {
  Log log;
  Receiver a("a", &log), b("b", &log);
  sigslot::signal1<int> signal;
  // Connected in the reverse of the order of declaration, so the log can only match if calls
  // follow the order of connecting.
  signal.connect(&b, &Receiver::OnInt);
  signal.connect(&a, &Receiver::OnInt);
  signal.emit(7);
  signal(8);
  EXPECT_EQ(log, (Log{"b:7", "a:7", "b:8", "a:8"}));
}

TEST(Signal, ReferencesStayReferences) {
  Log log;
  Receiver a("a", &log), b("b", &log);
  sigslot::signal1<int&> signal;
  signal.connect(&a, &Receiver::OnIncrement);
  signal.connect(&b, &Receiver::OnIncrement);
  // Both slots raise the caller's own variable, 40 to 41 to 42. Had the signal passed a copy, it
  // would still be 40.
  int value = 40;
  signal(value);
  EXPECT_EQ(value, 42);
}

// The widest signal in use: a property change with an optional value.
class ChangeListener : public sigslot::has_slots<> {
 public:
  enum Mode { kExternal, kInitialize };
  void OnChanged(void* group, const std::string& key, const std::string* value, Mode mode) {
    // A null value is written as "<removed>" and kInitialize adds "*", so one string shows that
    // both the pointer and the mode arrived.
    changes.push_back(key + "=" + (value ? *value : "<removed>") + (mode == kExternal ? "" : "*"));
    last_group = group;
  }
  std::vector<std::string> changes;
  void* last_group = nullptr;
};

TEST(Signal, FourArgumentsIncludingNullPointer) {
  sigslot::signal4<void*, const std::string&, const std::string*, ChangeListener::Mode> changed;
  ChangeListener listener;
  changed.connect(&listener, &ChangeListener::OnChanged);
  const std::string value = "1";
  int group = 0;
  changed(&group, "k", &value, ChangeListener::kExternal);
  changed(&group, "k", nullptr, ChangeListener::kInitialize);
  EXPECT_EQ(listener.changes, (std::vector<std::string>{"k=1", "k=<removed>*"}));
  EXPECT_EQ(listener.last_group, &group);
}

class DerivedReceiver : public Receiver {
 public:
  using Receiver::Receiver;
};

TEST(Signal, ConnectsAMemberOfABaseClass) {
  Log log;
  DerivedReceiver derived("d", &log);
  sigslot::signal1<int> signal;
  // The member pointer has type Receiver while the object is a DerivedReceiver, so connect has to
  // accept a slot declared in a base class.
  signal.connect(&derived, &Receiver::OnInt);
  signal(1);
  EXPECT_EQ(log, (Log{"d:1"}));
}

TEST(Signal, DuplicateConnectionsAreCalledTwiceAndDisconnectedOneAtATime) {
  Log log;
  Receiver a("a", &log), b("b", &log);
  sigslot::signal0<> signal;
  signal.connect(&a, &Receiver::OnZero);
  signal.connect(&b, &Receiver::OnZero);
  signal.connect(&a, &Receiver::OnZero);
  signal();
  EXPECT_EQ(log, (Log{"a", "b", "a"}));

  log.clear();
  // The records are a, b, a. Dropping the first leaves b, a, which is why b now comes first in the
  // log.
  signal.disconnect(&a);  // the first record only
  signal();
  EXPECT_EQ(log, (Log{"b", "a"}));

  log.clear();
  Receiver stranger("s", &log);
  signal.disconnect(&stranger);  // not connected: nothing happens
  signal();
  EXPECT_EQ(log, (Log{"b", "a"}));
}

// Disconnecting one of two records must keep the signal in the receiver's
// sender set; otherwise the receiver's destructor skips the signal and the
// remaining record calls a destroyed receiver.
TEST(Signal, ReceiverDestroyedAfterDisconnectingOneOfTwoRecords) {
  Log log;
  sigslot::signal1<int> signal;
  {
    Receiver a("a", &log);
    signal.connect(&a, &Receiver::OnInt);
    signal.connect(&a, &Receiver::OnInt);
    signal.disconnect(&a);
    signal(1);
  }
  // The receiver is gone by now. Its one remaining record must have gone with it, so this call
  // adds nothing to the log.
  signal(2);
  EXPECT_EQ(log, (Log{"a:1"}));
}

TEST(Signal, DestroyedReceiverLeavesEverySignal) {
  Log log;
  sigslot::signal0<> first;
  sigslot::signal1<int> second;
  Receiver stays("stays", &log);
  {
    Receiver goes("goes", &log);
    first.connect(&goes, &Receiver::OnZero);
    second.connect(&goes, &Receiver::OnInt);
    first.connect(&stays, &Receiver::OnZero);
  }
  first();
  second(1);
  EXPECT_EQ(log, (Log{"stays"}));
}

TEST(Signal, DestroyedSignalLeavesItsReceivers) {
  Log log;
  // Held by pointer so that the test sets the order of destruction: first the signal "gone", then
  // both receivers, and "kept" last.
  auto a = std::make_unique<Receiver>("a", &log);
  auto b = std::make_unique<Receiver>("b", &log);
  sigslot::signal0<> kept;
  kept.connect(a.get(), &Receiver::OnZero);
  {
    sigslot::signal0<> gone;
    gone.connect(a.get(), &Receiver::OnZero);
    gone.connect(b.get(), &Receiver::OnZero);
  }
  // Destroying the receivers must not reach the destroyed signal (ASan).
  a.reset();
  b.reset();
  kept();
  EXPECT_TRUE(log.empty());
}

TEST(Signal, DisconnectAllOnEitherSide) {
  Log log;
  Receiver a("a", &log), b("b", &log);
  sigslot::signal0<> first, second;
  first.connect(&a, &Receiver::OnZero);
  first.connect(&b, &Receiver::OnZero);
  second.connect(&a, &Receiver::OnZero);
  // Clearing from the signal's side drops a and b from "first" only; a must still be reachable
  // through "second".
  first.disconnect_all();
  first();
  second();
  EXPECT_EQ(log, (Log{"a"}));

  log.clear();
  first.connect(&b, &Receiver::OnZero);
  // Clearing from the receiver's side takes a out of "second", while b, connected again to
  // "first", is left as it was.
  a.disconnect_all();
  first();
  second();
  EXPECT_EQ(log, (Log{"b"}));
}

TEST(Signal, CopiedReceiverIsConnectedLikeTheOriginal) {
  Log log;
  sigslot::signal1<int> signal;
  Receiver original("r", &log);
  signal.connect(&original, &Receiver::OnInt);
  signal.connect(&original, &Receiver::OnInt);
  {
    // The copy takes over both records, so one emission makes two calls for each object, four in
    // all. Only the count can show this, as both log the same name.
    Receiver copy(original);
    signal(1);
    EXPECT_EQ(log.size(), 4u);
  }
  log.clear();
  signal(2);  // the copy has left the signal; the original is still there twice
  EXPECT_EQ(log, (Log{"r:2", "r:2"}));
}

TEST(Signal, CopiedSignalCallsTheSameReceivers) {
  Log log;
  Receiver a("a", &log);
  auto original = std::make_unique<sigslot::signal1<int>>();
  original->connect(&a, &Receiver::OnInt);
  sigslot::signal1<int> copy(*original);
  // The copied signal must hold records of its own, since the original is destroyed before the
  // copy emits.
  original.reset();
  copy(5);
  EXPECT_EQ(log, (Log{"a:5"}));
}

TEST(Signal, AssignmentKeepsEachSidesOwnConnections) {
  Log log;
  Receiver a("a", &log), b("b", &log);
  sigslot::signal0<> first, second;
  first.connect(&a, &Receiver::OnZero);
  second.connect(&b, &Receiver::OnZero);
  second = first;
  // The cast assigns the has_slots part alone, leaving the name and log of a unchanged. Had either
  // assignment carried connections over, the log would not be one "a" from "first" and one "b"
  // from "second".
  static_cast<sigslot::has_slots<>&>(a) = b;
  first();
  second();
  EXPECT_EQ(log, (Log{"a", "b"}));
}

// Changes made by slots during an emission.

TEST(SignalEmission, SlotConnectedDuringEmissionWaitsForTheNext) {
  Log log;
  sigslot::signal0<> signal;
  Receiver a("a", &log), late("late", &log);
  // The action is used up in the first emission, so the second does not connect "late" again and
  // it is logged once.
  a.action = [&] { signal.connect(&late, &Receiver::OnRun); };
  signal.connect(&a, &Receiver::OnRun);
  signal();
  EXPECT_EQ(log, (Log{"a"}));
  signal();
  EXPECT_EQ(log, (Log{"a", "a", "late"}));
}

TEST(SignalEmission, SlotDisconnectingALaterReceiver) {
  Log log;
  sigslot::signal0<> signal;
  Receiver a("a", &log), b("b", &log), c("c", &log);
  // The record removed lies just ahead of the running one. The emission must pass over b without
  // losing its place and still call c.
  a.action = [&] { signal.disconnect(&b); };
  signal.connect(&a, &Receiver::OnRun);
  signal.connect(&b, &Receiver::OnRun);
  signal.connect(&c, &Receiver::OnRun);
  signal();
  EXPECT_EQ(log, (Log{"a", "c"}));
}

TEST(SignalEmission, SlotDestroyingALaterReceiver) {
  Log log;
  sigslot::signal0<> signal;
  Receiver a("a", &log), c("c", &log);
  auto b = std::make_unique<Receiver>("b", &log);
  // b has two records ahead of the running slot, and its destructor must take both out of the
  // emission.
  a.action = [&] { b.reset(); };
  signal.connect(&a, &Receiver::OnRun);
  signal.connect(b.get(), &Receiver::OnRun);
  signal.connect(b.get(), &Receiver::OnRun);
  signal.connect(&c, &Receiver::OnRun);
  signal();
  EXPECT_EQ(log, (Log{"a", "c"}));
}

TEST(SignalEmission, SlotDestroyingItsOwnReceiver) {
  Log log;
  sigslot::signal0<> signal;
  auto a = std::make_unique<Receiver>("a", &log);
  Receiver b("b", &log);
  // The receiver dies while its own OnRun is still on the stack. Its second record must be
  // skipped, and b must still be called.
  a->action = [&] { a.reset(); };
  signal.connect(a.get(), &Receiver::OnRun);
  signal.connect(a.get(), &Receiver::OnRun);
  signal.connect(&b, &Receiver::OnRun);
  signal();
  EXPECT_EQ(log, (Log{"a", "b"}));
}

TEST(SignalEmission, SlotDestroyingTheSignalStopsTheEmission) {
  Log log;
  auto signal = std::make_unique<sigslot::signal0<>>();
  Receiver a("a", &log), b("b", &log);
  // The signal is destroyed while its own call operator is running, so the emission has to notice
  // this without reading the signal again. b is then not called.
  a.action = [&] { signal.reset(); };
  signal->connect(&a, &Receiver::OnRun);
  signal->connect(&b, &Receiver::OnRun);
  (*signal)();
  EXPECT_EQ(log, (Log{"a"}));
  // Both receivers have left the destroyed signal; destroying them later
  // must not reach it (ASan).
}

TEST(SignalEmission, SlotDestroyingTheSignalDuringANestedEmission) {
  Log log;
  auto signal = std::make_unique<sigslot::signal0<>>();
  Receiver outer("outer", &log), inner("inner", &log), last("last", &log);
  outer.action = [&] { (*signal)(); };  // emits again from inside
  // Two emissions of the same signal are on the stack when it is destroyed. Both must stop, so
  // "last" is called by neither.
  inner.action = [&] { signal.reset(); };
  signal->connect(&outer, &Receiver::OnRun);
  signal->connect(&inner, &Receiver::OnRun);
  signal->connect(&last, &Receiver::OnRun);
  (*signal)();
  // outer, then the nested emission: outer (no action left), inner destroys.
  EXPECT_EQ(log, (Log{"outer", "outer", "inner"}));
}

TEST(SignalEmission, NestedEmissionSeesChangesAndOuterSkipsRemovedRecords) {
  Log log;
  sigslot::signal0<> signal;
  Receiver a("a", &log), b("b", &log), c("c", &log);
  auto d = std::make_unique<Receiver>("d", &log);
  a.action = [&] { signal(); };  // nested: a (no action left), b, c, d
  b.action = [&] {
    signal.disconnect(&c);
    d.reset();
  };
  signal.connect(&a, &Receiver::OnRun);
  signal.connect(&b, &Receiver::OnRun);
  signal.connect(&c, &Receiver::OnRun);
  signal.connect(d.get(), &Receiver::OnRun);
  signal();
  // Nested: a, b (removes c and d). Outer resumes after a: b; c and d are gone.
  EXPECT_EQ(log, (Log{"a", "a", "b", "b"}));
  log.clear();
  // Both actions are used up, so this is a plain pass over the two records left. It shows that
  // removals made during the nested emission last.
  signal();
  EXPECT_EQ(log, (Log{"a", "b"}));
}

TEST(SignalEmission, SlotDisconnectingAllDuringEmission) {
  Log log;
  sigslot::signal1<int> signal;
  Receiver a("a", &log), b("b", &log);
  class Clearing : public sigslot::has_slots<> {
   public:
    explicit Clearing(sigslot::signal1<int>* signal) : signal_(signal) {}
    // Drops its own running record as well as the others. It logs nothing, so the single "a:1"
    // means that b was not called and that the second emission found no one.
    void OnInt(int) { signal_->disconnect_all(); }

   private:
    sigslot::signal1<int>* signal_;
  } clearing(&signal);
  signal.connect(&a, &Receiver::OnInt);
  signal.connect(&clearing, &Clearing::OnInt);
  signal.connect(&b, &Receiver::OnInt);
  signal(1);
  signal(2);
  EXPECT_EQ(log, (Log{"a:1"}));
}

}  // namespace
