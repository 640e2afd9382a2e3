// Typed signals of zero to four arguments and the receivers connected to them.
//
// A signal is a member of the sender; a receiver derives from has_slots and
// connects its member functions. Single-threaded: every connect, disconnect
// and emission of a signal and its receivers happens on one thread (the main
// thread). A connection ends when either side is destroyed.
//
// Invariants:
// - A signal is in a receiver's sender set exactly while the signal's list
//   holds at least one record of that receiver.
// - The list holds only records whose receiver is alive; the signal owns them.
// - An emission calls the records of the list as it was when the emission
//   started, in connection order, skipping those removed since. Removed records
//   are freed at once when no emission of the signal is in progress, otherwise
//   when the outermost one ends. A signal destroyed by one of its slots frees
//   everything at once and its emissions stop without touching it again.
#ifndef VISTRAMA_CORE_FOUNDATION_SIGSLOT_H_
#define VISTRAMA_CORE_FOUNDATION_SIGSLOT_H_

#include <cstddef>
#include <list>
#include <set>
#include <type_traits>
#include <vector>

namespace sigslot {

// The lock policy: nothing to lock on one thread.
class single_threaded {
 public:
  virtual ~single_threaded() = default;
  virtual void lock() {}
  virtual void unlock() {}
};

template <class mt_policy>
class lock_block {
 public:
  explicit lock_block(mt_policy* mutex) : mutex_(mutex) { mutex_->lock(); }
  ~lock_block() { mutex_->unlock(); }
  lock_block(const lock_block&) = delete;
  lock_block& operator=(const lock_block&) = delete;

 private:
  mt_policy* mutex_;
};

template <class mt_policy>
class has_slots;

// What a receiver knows of the signals connected to it.
template <class mt_policy = single_threaded>
class _signal_base : public mt_policy {
 public:
  // Removes every record of `receiver` without calling it back.
  virtual void drop_receiver(has_slots<mt_policy>* receiver) = 0;
  // Connects `new_receiver` as `old_receiver` is connected: one record for
  // each of old_receiver's, with the same member function.
  virtual void copy_receiver(const has_slots<mt_policy>* old_receiver,
                             has_slots<mt_policy>* new_receiver) = 0;
};

// The receiver side. A copy is connected wherever the original is; assignment
// leaves both sides' connections as they are.
template <class mt_policy = single_threaded>
class has_slots : public mt_policy {
 public:
  using sender = _signal_base<mt_policy>;

  has_slots() = default;
  has_slots(const has_slots& other) : mt_policy() {
    const std::set<sender*> senders = other.senders_;
    for (sender* signal : senders) signal->copy_receiver(&other, this);
  }
  has_slots& operator=(const has_slots&) { return *this; }
  ~has_slots() override { disconnect_all(); }

  // Called by a signal that holds a record of this receiver.
  void signal_connect(sender* signal) {
    lock_block<mt_policy> lock(this);
    senders_.insert(signal);
  }

  // Called by a signal that no longer holds any record of this receiver.
  void forget_sender(sender* signal) {
    lock_block<mt_policy> lock(this);
    senders_.erase(signal);
  }

  // Ends every connection of this receiver.
  void disconnect_all() {
    lock_block<mt_policy> lock(this);
    std::set<sender*> senders;
    senders.swap(senders_);
    for (sender* signal : senders) signal->drop_receiver(this);
  }

 private:
  std::set<sender*> senders_;
};

// A connection record: one receiver and one of its member functions.
template <class mt_policy, class... Args>
class _connection_base_n {
 public:
  virtual ~_connection_base_n() = default;
  virtual has_slots<mt_policy>* receiver() const = 0;
  virtual void emit(Args... args) = 0;
  virtual _connection_base_n* clone() const = 0;
  virtual _connection_base_n* duplicate(has_slots<mt_policy>* new_receiver) const = 0;

  // Set when the record leaves its signal's list during an emission; it is
  // then never called again and waits to be freed.
  bool removed = false;
};

template <class dest_type, class mt_policy, class... Args>
class _connection_n : public _connection_base_n<mt_policy, Args...> {
 public:
  using member_function = void (dest_type::*)(Args...);

  // The receiver is kept as its has_slots part and cast back when called, so
  // that a receiver still being copy-constructed can be given records.
  _connection_n(has_slots<mt_policy>* receiver, member_function function)
      : receiver_(receiver), function_(function) {}

  has_slots<mt_policy>* receiver() const override { return receiver_; }
  void emit(Args... args) override { (static_cast<dest_type*>(receiver_)->*function_)(args...); }
  _connection_base_n<mt_policy, Args...>* clone() const override {
    return new _connection_n(receiver_, function_);
  }
  _connection_base_n<mt_policy, Args...>* duplicate(
      has_slots<mt_policy>* new_receiver) const override {
    return new _connection_n(new_receiver, function_);
  }

 private:
  has_slots<mt_policy>* receiver_;
  member_function function_;
};

// The signal side, for any number of arguments. A copy calls the receivers of
// the original (each receiver is then connected to both); assignment leaves
// both sides' connections as they are.
template <class mt_policy, class... Args>
class _signal_base_n : public _signal_base<mt_policy> {
 public:
  using connection = _connection_base_n<mt_policy, Args...>;
  using receiver_type = has_slots<mt_policy>;

  _signal_base_n() = default;
  _signal_base_n(const _signal_base_n& other) : _signal_base<mt_policy>() {
    lock_block<mt_policy> lock(this);
    for (connection* record : other.connected_) {
      connected_.push_back(record->clone());
      record->receiver()->signal_connect(this);
    }
  }
  _signal_base_n& operator=(const _signal_base_n&) { return *this; }

  ~_signal_base_n() override {
    // A slot may be destroying this signal: its emissions must stop, and the
    // records go now since nothing will run afterwards to free them.
    for (emission* frame = emissions_; frame != nullptr; frame = frame->outer) {
      frame->signalGone = true;
    }
    emissions_ = nullptr;
    disconnect_all();
    free_removed();
  }

  // Appends a record; the same receiver and function twice make two records.
  // `object` must outlive the connection or disconnect itself (has_slots does
  // so when destroyed).
  template <class dest_type, class object_type>
  void connect(object_type* object, void (dest_type::*function)(Args...)) {
    static_assert(std::is_base_of_v<receiver_type, dest_type>,
                  "the receiver must derive from sigslot::has_slots");
    lock_block<mt_policy> lock(this);
    dest_type* destination = object;
    receiver_type* receiver = destination;
    connected_.push_back(new _connection_n<dest_type, mt_policy, Args...>(receiver, function));
    receiver->signal_connect(this);
  }

  // Removes the first record of `receiver`, if any. The receiver keeps this
  // signal in its sender set while another record of it remains.
  void disconnect(receiver_type* receiver) {
    lock_block<mt_policy> lock(this);
    for (auto it = connected_.begin(); it != connected_.end(); ++it) {
      if ((*it)->receiver() != receiver) continue;
      connection* record = *it;
      connected_.erase(it);
      release(record);
      if (!is_connected(receiver)) receiver->forget_sender(this);
      return;
    }
  }

  // Removes every record and tells each receiver.
  void disconnect_all() {
    lock_block<mt_policy> lock(this);
    std::list<connection*> records;
    records.swap(connected_);
    for (connection* record : records) {
      record->receiver()->forget_sender(this);
      release(record);
    }
  }

  void drop_receiver(receiver_type* receiver) override {
    lock_block<mt_policy> lock(this);
    for (auto it = connected_.begin(); it != connected_.end();) {
      if ((*it)->receiver() == receiver) {
        release(*it);
        it = connected_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void copy_receiver(const receiver_type* old_receiver, receiver_type* new_receiver) override {
    lock_block<mt_policy> lock(this);
    const size_t count = connected_.size();
    bool copied = false;
    auto it = connected_.begin();
    for (size_t i = 0; i < count; ++i, ++it) {
      if ((*it)->receiver() != old_receiver) continue;
      connected_.push_back((*it)->duplicate(new_receiver));
      copied = true;
    }
    if (copied) new_receiver->signal_connect(this);
  }

  // Calls the connected member functions in connection order with `args`
  // (references stay references). A connection made by a slot is first called
  // by the next emission; one removed by a slot is not called after that.
  void emit(Args... args) {
    emission frame(this);
    const std::vector<connection*> snapshot(connected_.begin(), connected_.end());
    for (connection* record : snapshot) {
      if (record->removed) continue;
      record->emit(args...);
      if (frame.signalGone) return;
    }
  }

  void operator()(Args... args) { emit(args...); }

 private:
  // One emission in progress, on the emitting call's stack.
  struct emission {
    explicit emission(_signal_base_n* signal) : signal(signal), outer(signal->emissions_) {
      signal->lock();
      signal->emissions_ = this;
    }
    ~emission() {
      if (signalGone) return;
      signal->emissions_ = outer;
      if (outer == nullptr) signal->free_removed();
      signal->unlock();
    }
    emission(const emission&) = delete;
    emission& operator=(const emission&) = delete;

    _signal_base_n* signal;
    emission* outer;
    bool signalGone = false;
  };

  bool is_connected(const receiver_type* receiver) const {
    for (const connection* record : connected_) {
      if (record->receiver() == receiver) return true;
    }
    return false;
  }

  // Frees a record taken out of the list, or keeps it until the outermost
  // emission ends when an emission may still hold it.
  void release(connection* record) {
    if (emissions_ == nullptr) {
      delete record;
      return;
    }
    record->removed = true;
    removed_.push_back(record);
  }

  void free_removed() {
    std::vector<connection*> records;
    records.swap(removed_);
    for (connection* record : records) delete record;
  }

  std::list<connection*> connected_;
  std::vector<connection*> removed_;
  emission* emissions_ = nullptr;  // innermost emission in progress
};

// The per-arity names.
template <class mt_policy = single_threaded>
using _signal_base0 = _signal_base_n<mt_policy>;
template <class a1, class mt_policy = single_threaded>
using _signal_base1 = _signal_base_n<mt_policy, a1>;
template <class a1, class a2, class mt_policy = single_threaded>
using _signal_base2 = _signal_base_n<mt_policy, a1, a2>;
template <class a1, class a2, class a3, class mt_policy = single_threaded>
using _signal_base3 = _signal_base_n<mt_policy, a1, a2, a3>;
template <class a1, class a2, class a3, class a4, class mt_policy = single_threaded>
using _signal_base4 = _signal_base_n<mt_policy, a1, a2, a3, a4>;

template <class mt_policy = single_threaded>
using _connection_base0 = _connection_base_n<mt_policy>;
template <class a1, class mt_policy = single_threaded>
using _connection_base1 = _connection_base_n<mt_policy, a1>;
template <class a1, class a2, class mt_policy = single_threaded>
using _connection_base2 = _connection_base_n<mt_policy, a1, a2>;
template <class a1, class a2, class a3, class mt_policy = single_threaded>
using _connection_base3 = _connection_base_n<mt_policy, a1, a2, a3>;
template <class a1, class a2, class a3, class a4, class mt_policy = single_threaded>
using _connection_base4 = _connection_base_n<mt_policy, a1, a2, a3, a4>;

template <class dest_type, class mt_policy = single_threaded>
using _connection0 = _connection_n<dest_type, mt_policy>;
template <class dest_type, class a1, class mt_policy = single_threaded>
using _connection1 = _connection_n<dest_type, mt_policy, a1>;
template <class dest_type, class a1, class a2, class mt_policy = single_threaded>
using _connection2 = _connection_n<dest_type, mt_policy, a1, a2>;
template <class dest_type, class a1, class a2, class a3, class mt_policy = single_threaded>
using _connection3 = _connection_n<dest_type, mt_policy, a1, a2, a3>;
template <class dest_type, class a1, class a2, class a3, class a4,
          class mt_policy = single_threaded>
using _connection4 = _connection_n<dest_type, mt_policy, a1, a2, a3, a4>;

template <class mt_policy = single_threaded>
class signal0 : public _signal_base0<mt_policy> {};

template <class a1, class mt_policy = single_threaded>
class signal1 : public _signal_base1<a1, mt_policy> {};

template <class a1, class a2, class mt_policy = single_threaded>
class signal2 : public _signal_base2<a1, a2, mt_policy> {};

template <class a1, class a2, class a3, class mt_policy = single_threaded>
class signal3 : public _signal_base3<a1, a2, a3, mt_policy> {};

template <class a1, class a2, class a3, class a4, class mt_policy = single_threaded>
class signal4 : public _signal_base4<a1, a2, a3, a4, mt_policy> {};

}  // namespace sigslot

#endif  // VISTRAMA_CORE_FOUNDATION_SIGSLOT_H_
