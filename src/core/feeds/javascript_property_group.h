// Property groups with a face in page script: an in-memory group mirrored to
// a property-group handler object of a site script, which reads and writes
// the group, listens to its changes and answers method invocations.
#ifndef VISTRAMA_CORE_FEEDS_JAVASCRIPT_PROPERTY_GROUP_H_
#define VISTRAMA_CORE_FEEDS_JAVASCRIPT_PROPERTY_GROUP_H_

#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/object_wrapper.h"
#include "core/foundation/property_group.h"
#include "core/foundation/script_page.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/task.h"
#include "core/foundation/variant.h"

namespace tesselo {

class JavaScriptPageHandler;
class JavaScriptPropertyGroupWrapper;
using JavaScriptPropertyGroupWrapperPtr = std::shared_ptr<JavaScriptPropertyGroupWrapper>;

// How a script object named by URL (a property-group handler, a script feed)
// is found. The page handlers install one of each kind; without one such an
// object is never found.
struct ScriptObjectLookup {
  // Called once: the object with its page id and the page handler that
  // answered (the holder keeps it, and with it a page loaded for the URL);
  // an empty object when there is none.
  using Ready = std::function<void(const VariantPtr& object, int page_id,
                                   const std::shared_ptr<JavaScriptPageHandler>& page_handler)>;
  // A live page's object for the URL: true with the three outputs set (the
  // page handler may stay null).
  std::function<bool(const string16& url, VariantPtr* object, int* page_id,
                     std::shared_ptr<JavaScriptPageHandler>* page_handler)>
      find;
  // Loads a page for the URL and calls `ready` once.
  std::function<void(const string16& url, Ready ready)> request;
};
using PropertyGroupHandlerLookup = ScriptObjectLookup;

// Main thread only, like everything script-facing.
class JavaScriptPropertyGroup : public InMemoryPropertyGroup {
 public:
  // Mirrored to `handler_object`, a script object of the page `page_id`.
  JavaScriptPropertyGroup(const VariantPtr& handler_object, int page_id,
                          const JavaScriptPropertyGroupWrapperPtr& parent);
  // Mirrored to the handler object that the page handlers give for
  // `handler_url`, looked up on first need; with an empty URL nothing is
  // mirrored.
  JavaScriptPropertyGroup(const string16& handler_url,
                          const JavaScriptPropertyGroupWrapperPtr& parent);
  ~JavaScriptPropertyGroup() override;

  // Passes the invocation to the wrapper.
  void InvokeMethod(MethodInvocation* invocation) override;

  const JavaScriptPropertyGroupWrapperPtr& wrapper() const { return wrapper_; }

 private:
  JavaScriptPropertyGroupWrapperPtr wrapper_;
};

// The script side of one group. Always held by shared pointer; it may outlive
// its group while script holds it, and then does nothing.
//
// Invariants: every invocation passed in is finished exactly once: by the
// delegate's "done", at once when no delegate answers, or with no result when
// the group, the page or the wrapper goes first, or when the search for the
// handler ends without one. Script may pick a change mode
// only on a trusted page; elsewhere its changes are internal (2).
class JavaScriptPropertyGroupWrapper
    : public sigslot::has_slots<>,
      public std::enable_shared_from_this<JavaScriptPropertyGroupWrapper> {
 public:
  ~JavaScriptPropertyGroupWrapper() override;

  static JavaScriptPropertyGroupWrapperPtr CreateForHandler(
      const VariantPtr& handler_object, int page_id,
      const JavaScriptPropertyGroupWrapperPtr& parent, PropertyGroup* group);
  static JavaScriptPropertyGroupWrapperPtr CreateForUrl(
      const string16& handler_url, const JavaScriptPropertyGroupWrapperPtr& parent,
      PropertyGroup* group);

  // Process-wide; replaces the earlier lookup and returns it.
  static PropertyGroupHandlerLookup SetHandlerLookup(PropertyGroupHandlerLookup lookup);

  // Lets go of the old group (its waiting work and invocations finish with no
  // result) and serves `group` (not owned; may be null).
  void SetPropertyGroup(PropertyGroup* group);
  // The group's script object with its seven methods; the same object on
  // every call.
  ObjectWrapperPtr GetScriptFace();
  // Takes ownership of `invocation`.
  void InvokeMethod(MethodInvocation* invocation);

  const VariantPtr& handlerObject() const { return handlerObject_; }
  int pageId() const { return pageId_; }

 private:
  struct PendingInvocation;
  struct Pending {
    Task task;
    // Set when the task carries an invocation that must be finished if the
    // task never runs.
    std::shared_ptr<PendingInvocation> invocation;
  };

  JavaScriptPropertyGroupWrapper() = default;

  void AttachToHandler();
  bool EnsureHandler();
  void OnPageHandlerReady(const VariantPtr& handler, int page_id,
                          const std::shared_ptr<JavaScriptPageHandler>& page_handler);
  void OnPropertyChanged(PropertyGroup* group, const string16& key, const string16* value,
                         PropertyGroup::ChangeMode mode);
  void ForwardPropertyChange(PropertyGroup* group, const string16& key, const string16& value,
                             bool removed, PropertyGroup::ChangeMode mode);
  void Invoke(const std::shared_ptr<PendingInvocation>& invocation);
  void DropPendingWork();
  ScriptPage* Page() const;
  // The mode script asked for, when the page may choose it; 2 otherwise.
  PropertyGroup::ChangeMode ScriptMode(const VariantPtr& args, size_t index) const;

  // The seven methods of the face.
  VariantPtr ScriptSetProperty(const VariantPtr& args);
  VariantPtr ScriptGetProperty(const VariantPtr& args);
  VariantPtr ScriptRemoveProperty(const VariantPtr& args);
  VariantPtr ScriptAddEventListener(const VariantPtr& args);
  VariantPtr ScriptRemoveEventListener(const VariantPtr& args);
  VariantPtr ScriptSetCallMethodDelegate(const VariantPtr& args);
  VariantPtr ScriptGetParentPropertyGroup(const VariantPtr& args);

  string16 handlerUrl_;
  bool requestIssued_ = false;
  // The page load answered without a handler: nothing will ever answer.
  bool handlerMissing_ = false;
  PropertyGroup* group_ = nullptr;
  ObjectWrapperPtr scriptFace_;
  std::vector<VariantPtr> listeners_;
  VariantPtr handlerObject_;
  VariantPtr callMethodDelegate_;
  std::vector<Pending> pendingCallbacks_;
  // Invocations handed to the delegate that wait for its "done".
  std::vector<std::weak_ptr<PendingInvocation>> waitingForDone_;
  int pageId_ = 0;
  // The page handler that answered for handlerUrl_; kept so that a page
  // loaded for it lives as long as this wrapper.
  std::shared_ptr<JavaScriptPageHandler> pageHandler_;
  JavaScriptPropertyGroupWrapperPtr parent_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_JAVASCRIPT_PROPERTY_GROUP_H_
