// A channel layout description, as far as navigation history keeps it.
// Placeholder: only the identity and the action of a layout are here; the
// full record tree comes with the channel layout reader.
#ifndef VISTRAMA_CORE_CHANNELS_LAYOUT_H_
#define VISTRAMA_CORE_CHANNELS_LAYOUT_H_

#include "core/foundation/string16.h"

namespace tesselo {

// What a click or the application of a layout starts.
struct LayoutAction {
  string16 layout;
  string16 feed;
  string16 embedFragment;
  string16 url;
  bool launchRegistrationPanel = false;
  bool reauthenticate = false;
  string16 statusMsg;
  string16 msg;

  bool operator==(const LayoutAction& other) const = default;
};

class Layout {
 public:
  struct Params {
    string16 name;
    string16 uri;
    bool operator==(const Params& other) const = default;
  };

  // Empty when the name or the URI is.
  bool IsEmpty() const { return params.name.empty() || params.uri.empty(); }

  Params params;
  LayoutAction action;  // run when the layout is applied
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_LAYOUT_H_
