// What a channel layout's action does when it runs: open another layout or a
// feed through the layout manager, open a URL, offer the account panel,
// log in again, or show a status message.
#ifndef VISTRAMA_CORE_CHANNELS_LAYOUT_ACTION_H_
#define VISTRAMA_CORE_CHANNELS_LAYOUT_ACTION_H_

#include "core/channels/layout.h"
#include "core/foundation/task.h"

namespace tesselo {

class LayoutManagerChannels;
class UIController;

// The task of one kind of `action`, the first that applies: layout (opened
// under the manager's current name at build time, expanded when it runs),
// feed, url, the account panel, reauthentication, a status message; else
// an empty task. The task keeps copies of what it needs and the manager
// (which must outlive it); without a manager only reauthentication and the
// empty task remain. Main thread.
Task BuildLayoutAction(const LayoutAction& action, LayoutManagerChannels* manager);

// The usage log's end-feed and close modes for leaving through a link, then
// the controller opens `url` as a link.
void OpenUrlAction(const string16& url, UIController* controller);
// Logs the click, then the login or registration panel at (200, 200).
void ShowAccountPanelAction(UIController* controller);
// The wall empties and the notification panel shows `message` with the
// server-error icon.
void ShowStatusMessageAction(const string16& message, UIController* controller);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_LAYOUT_ACTION_H_
