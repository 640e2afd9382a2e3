// A channel layout description: what the main screen shows while a sidebar
// channel, a search or a local place is open. A tree of small value records
// filled by the reader (layout_parser.h) or built in code, copied member by
// member (copies share bitmaps), and asked one question, IsEmpty: whether the
// description gave the record anything. Consumers apply only what is not
// empty. Records carry no locks; they cross threads only as whole copies.
//
// The Parse operations (layout_parser.cc) read a record from its element; a
// null element means it is absent, and the record is left as it was.
#ifndef VISTRAMA_CORE_CHANNELS_LAYOUT_H_
#define VISTRAMA_CORE_CHANNELS_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "core/foundation/dom_node.h"
#include "core/foundation/string16.h"
#include "core/foundation/ts_bool.h"
#include "core/render/geometry.h"
#include "core/render/ui_part.h"

namespace tesselo {

class Button;
class LayoutManagerChannels;

class LayoutBase {
 public:
  // The identity of one description.
  struct Params {
    string16 name;  // the layout manager keys loaded descriptions by it
    string16 uri;   // where the description comes from
    bool operator==(const Params& other) const = default;
  };

  virtual ~LayoutBase() = default;
  // True when the description gave this record nothing.
  virtual bool IsEmpty() const = 0;

 protected:
  LayoutBase() = default;
  LayoutBase(const LayoutBase&) = default;
  LayoutBase& operator=(const LayoutBase&) = default;
};

// Both gradients are levels from 0 to 1; the base colour alone does not make
// the record non-empty.
class LayoutColor : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  TSColor baseColor{1.0f, 1.0f, 1.0f, 1.0f};
  float topGradient = 0.0f;
  float bottomGradient = 0.0f;
};

// Window units.
class LayoutRect : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// A horizontal (width) and vertical (height) offset in window units.
class LayoutOffset : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  float width = 0.0f;
  float height = 0.0f;
};

class LayoutDisplay : public LayoutBase {
 public:
  static constexpr int32_t kPositionNotGiven = -1024;

  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  int32_t position = kPositionNotGiven;
};

class LayoutImage : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  string16 url;
};

class LayoutText : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  string16 title;
  string16 tooltip;
  int32_t count = -1;
  LayoutColor color;
  LayoutColor downColor;  // while pressed
};

// How a set of images names its images: an icon by "uiparts:" URLs, a
// resource by atlas names.
enum class LayoutImageNaming { kPartUrl, kPartName };

// Normal, pressed and hover images with a size.
template <LayoutImageNaming kNaming>
class LayoutImagesT : public LayoutBase {
 public:
  bool IsEmpty() const override { return !reg.bitmap; }  // no normal image
  void Parse(const DomNodePtr& node);

  UIPart reg;
  UIPart dn;
  UIPart hv;
  float width = 0.0f;
  float height = 0.0f;
};

using LayoutIcon = LayoutImagesT<LayoutImageNaming::kPartUrl>;
using LayoutResource = LayoutImagesT<LayoutImageNaming::kPartName>;
extern template class LayoutImagesT<LayoutImageNaming::kPartUrl>;
extern template class LayoutImagesT<LayoutImageNaming::kPartName>;

class LayoutFilledRect : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  LayoutRect rect;
  LayoutColor color;
};

class LayoutBackground : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  LayoutImage image;
  LayoutColor color;
  // The element was read and gave neither an image nor a gradient.
  bool colorOnly = false;
};

// Values the layout manager sends back with the next request.
class LayoutState : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  string16 prevItem;
  string16 prevQuery;
  string16 prevStore;
  bool present = false;  // the element was read
};

// What a click or the application of a layout starts.
class LayoutAction : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);
  bool operator==(const LayoutAction& other) const;

  string16 layout;
  string16 feed;
  string16 embedFragment;
  string16 url;
  bool launchRegistrationPanel = false;
  bool reauthenticate = false;
  string16 statusMsg;
  string16 msg;
};

// Wall settings; each comes with a flag saying whether the description gave
// it.
class LayoutWall : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  int32_t rows = 0;
  TSBoolT<0> hasRows;
  TSBoolT<1> enableZoom;
  TSBoolT<0> hasEnableZoom;
  float maxTilt = 0.0f;
  TSBoolT<0> hasMaxTilt;
  float viscosity = 0.0f;
  TSBoolT<0> hasViscosity;
  TSBoolT<0> displayMetadata;
  TSBoolT<0> hasDisplayMetadata;
  TSBoolT<1> unspecified;  // cleared when the element is read
};

// The default text of the search field.
class LayoutSearchText : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  LayoutText text;
  TSBoolT<1> unspecified;
};

// The search entry a layout offers: name from text, icon from icon.reg,
// search layout from action.layout.
class LayoutSearch : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  LayoutText text;
  LayoutIcon icon;
  LayoutResource resource;
  LayoutAction action;
};

class LayoutHeader : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);

  LayoutText text;
};

// One entry of the filter menu.
class LayoutFilterItem : public LayoutBase {
 public:
  bool IsEmpty() const override;
  virtual void Parse(const DomNodePtr& node);

  string16 filter;  // the filter key
  LayoutText text;
  LayoutAction action;
  TSBoolT<0> isDefault;
};

class LayoutFilter : public LayoutBase {
 public:
  bool IsEmpty() const override;
  // Appends the entries that have a title; keeps what was there.
  virtual void Parse(const DomNodePtr& node);

  std::vector<LayoutFilterItem> items;
};

class LayoutButton : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node, const string16& location);
  // Dresses `target` from this description (layout_button.h).
  void ConfigureButton(Button* target, LayoutManagerChannels* manager) const;

  string16 id;
  string16 location;  // the key of the group that holds the button
  LayoutText text;
  LayoutDisplay display;
  LayoutOffset offset;
  LayoutIcon icon;
  LayoutResource resource;
  // Never read from a document; code sets it for a button drawn as a
  // coloured rectangle when it has no image.
  LayoutFilledRect filledRect;
  LayoutAction action;
};

class LayoutButtons : public LayoutBase {
 public:
  bool IsEmpty() const override;
  virtual void Parse(const DomNodePtr& node, const string16& location);

  std::vector<LayoutButton> buttons;
};

// Groups of buttons by screen location ("ll", "ln", ...).
using LayoutButtonGroups = std::map<string16, LayoutButtons>;

// Appends a copy of `button` to the group of its location, creating the group
// when there is none.
void AddButtonToGroups(const LayoutButton& button, LayoutButtonGroups& groups);

// One row of the sidebar list.
class LayoutItem : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node, const string16& subheader_id);

  string16 subheaderId;
  string16 id;
  int32_t selectionReplacement = -1;
  LayoutText text;
  LayoutButtonGroups buttons;
  LayoutFilter filter;  // the filter menu while the row is chosen
  LayoutWall wall;      // the wall settings while the row is chosen
  string16 channel;
  LayoutAction action;
  LayoutOffset initialOffset;
  LayoutOffset leftOffset;
  LayoutOffset rightOffset;
  TSBoolT<0> rightAlign;
  TSBoolT<0> isDefault;
};

// One group of rows.
class LayoutSubheader : public LayoutBase {
 public:
  bool IsEmpty() const override;
  void Parse(const DomNodePtr& node);
  // Something to draw in the group's own row: a title, a normal image, a
  // button group, or a filled rectangle of some size.
  bool HasContent() const;
  // Dresses `target` from the group's own text and images (layout_button.h).
  void ConfigureButton(Button* target, LayoutManagerChannels* manager) const;

  string16 id;
  LayoutText text;
  LayoutOffset offset;
  LayoutIcon icon;
  LayoutResource resource;
  LayoutFilledRect filledRect;
  LayoutAction action;
  std::vector<LayoutItem> items;
  LayoutButtonGroups buttons;
  int32_t selectedIndex = -1;  // -1 only when there are no rows
  TSBoolT<0> stretch;
};

// The sidebar list.
class LayoutList : public LayoutBase {
 public:
  static constexpr size_t kNoSubheader = static_cast<size_t>(-1);

  bool IsEmpty() const override;
  virtual void Parse(const DomNodePtr& node);
  // Reads one group from `node` (a "subheader" element, or the "list" element
  // itself when it holds rows directly) and appends it; a group with rows
  // becomes the current one.
  void AddSubheader(const DomNodePtr& node);

  // The group at currentSubheader; null when there is none (also when the
  // index is out of range).
  LayoutSubheader* GetCurrentSubheader();
  const LayoutSubheader* GetCurrentSubheader() const;
  // Sets the current group's selectedIndex; nothing without one.
  void SetCurrentSelection(int index);
  // The group at `index`; null when out of range.
  LayoutSubheader* GetSubheader(size_t index);

  LayoutHeader header;
  std::vector<LayoutSubheader> subheaders;
  // The last group read that has rows, or kNoSubheader.
  size_t currentSubheader = kNoSubheader;
};

// One whole description. Empty unless both its name and URI are set.
class Layout : public LayoutBase {
 public:
  bool IsEmpty() const override;
  // Does nothing: a whole document is read by ParseLayout with its params.
  virtual void Parse(const DomNodePtr& node);
  // The group of that location; null when the layout has none (a group may
  // exist and hold no buttons).
  LayoutButtons* FindButtons(const string16& location);
  const LayoutButtons* FindButtons(const string16& location) const;
  // A newer version of this layout: the params, and each of state,
  // background, action, search box, wall and list that `newer` does not
  // leave empty; each of its button groups replaces the group of the same
  // location. The search text and the filter stay as they were.
  void Merge(const Layout& newer);

  Params params;
  LayoutState state;
  LayoutBackground background;
  LayoutWall wall;
  LayoutAction action;  // run when the layout is applied
  LayoutSearch searchbox;
  LayoutSearchText searchtext;
  LayoutFilter filter;
  LayoutList list;
  LayoutButtonGroups buttons;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_LAYOUT_H_
