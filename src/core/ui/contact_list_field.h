// The recipients field of the send panel: chosen recipients as removable
// chips, then a one-line entry for an e-mail address or the start of a
// contact's name, with the matching contacts offered under it.
#ifndef VISTRAMA_CORE_UI_CONTACT_LIST_FIELD_H_
#define VISTRAMA_CORE_UI_CONTACT_LIST_FIELD_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/store/contact_route.h"
#include "core/ui/button.h"
#include "core/ui/contact_complete_panel.h"
#include "core/ui/text_layer.h"

namespace tesselo {

// One recipient: a typed address (contact id 0) or a stored contact (by
// LocalId). Own units. Main thread only.
class ContactListFieldCell : public Layer2D {
 public:
  static constexpr int kMaxLabelWidth = 200;

  class Listener {
   public:
    virtual void OnChipRemoveClicked(ContactListFieldCell* chip) = 0;

   protected:
    ~Listener() = default;
  };

  // An address chip: the route recognised in `text`, labelled with its
  // address (invalid when the text holds no address).
  ContactListFieldCell(const string16& text, Listener* listener);
  // A contact chip labelled with the contact's display name (empty when the
  // manager holds no such contact).
  ContactListFieldCell(uint64_t contact_id, Listener* listener);
  ~ContactListFieldCell() override;

  TSSize GetSize() override;
  void Layout() override;
  void Draw(Window* window) override;

  uint64_t contact_id() const { return contactId_; }
  const EmailRoute& route() const { return route_; }
  const string16& label() const { return label_; }
  Button* remove_button() { return &removeButton_; }

 private:
  void Init();
  Bitmap* GetLabelBitmap();

  uint64_t contactId_ = 0;
  EmailRoute route_;
  string16 label_;
  Listener* listener_;
  BitmapPtr labelBitmap_;
  Button removeButton_;
};

// Chips wrap into rows 23 units apart; the field's height follows them.
// Own units (the panel's). Main thread only.
class ContactListField : public Layer2D,
                         public TextLayer::Listener,
                         public ContactListFieldCell::Listener,
                         public ContactCompletePanel::Delegate {
 public:
  static constexpr int kFontSize = 13;
  static constexpr float kRowStep = 23.0f;

  // The recipients field is always editable: it has its entry.
  explicit ContactListField(bool editable);
  ~ContactListField() override;

  // A chip for the address the whole text holds; false, adding nothing,
  // when it holds none.
  bool AddAddressChip(const string16& text);
  // A chip for the stored contact of that LocalId; always true.
  bool AddContactChip(uint64_t contact_id);
  // Destroys the chip now, or from the main queue when `deferred` (its own
  // button is still handling the click). Chips not in the field are ignored.
  void RemoveChip(ContactListFieldCell* chip, bool deferred);
  // The last chip goes and its address (none for a contact) comes back into
  // the entry; false without chips.
  bool RemoveLastChip();
  // Turns the typed text into a chip: the offered contact when the list has
  // one, else the address the text holds (without its last character when
  // `drop_last_char`). False only for an empty entry; text that holds no
  // address stays in the entry.
  bool Commit(bool drop_last_char);

  const std::vector<std::unique_ptr<ContactListFieldCell>>& GetChips() const { return chips_; }
  TextLayer* entry() { return entry_.get(); }
  ContactCompletePanel* completion() { return &completion_; }
  Bitmap* hint_bitmap() const { return hintBitmap_.get(); }

  bool OnMouseDown(const WindowEvent& event) override;
  // Up and Down move the offered contact; Backspace and Delete in the empty
  // entry take back the last chip; Return commits.
  bool OnKeyDown(const WindowEvent& event) override;
  void Layout() override;
  void Draw(Window* window) override;

  void OnTextChanged(TextLayer* layer) override;
  void OnFocusChanged(TextLayer* layer, bool focused) override;
  void OnChipRemoveClicked(ContactListFieldCell* chip) override;
  void OnContactChosen() override;

 private:
  void AppendChip(std::unique_ptr<ContactListFieldCell> chip);
  void ChipsChanged();

  std::vector<std::unique_ptr<ContactListFieldCell>> chips_;
  std::unique_ptr<TextLayer> entry_;
  BitmapPtr hintBitmap_;
  ContactCompletePanel completion_;
  WeakPtrFactory<ContactListField> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_CONTACT_LIST_FIELD_H_
