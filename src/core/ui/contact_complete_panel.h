// The list of contacts offered under the recipients entry while the user
// types: up to five matches, one highlighted, in a dark gradient box with
// one-pixel lines between the rows.
#ifndef VISTRAMA_CORE_UI_CONTACT_COMPLETE_PANEL_H_
#define VISTRAMA_CORE_UI_CONTACT_COMPLETE_PANEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/string16.h"
#include "core/render/ui_part.h"
#include "core/ui/image_layer.h"
#include "core/ui/panel_layer.h"

namespace tesselo {

// One row: the contact's label over a selection background. Own units.
// Main thread only.
class ContactCompletePanelCell : public Layer2D {
 public:
  class Listener {
   public:
    virtual void OnCellClicked(ContactCompletePanelCell* row) = 0;

   protected:
    ~Listener() = default;
  };

  ContactCompletePanelCell();
  ~ContactCompletePanelCell() override;

  // Stores the listener (not owned) and adds the background and the label.
  void SetListener(Listener* listener);
  void SetSelected(bool selected);
  // The label shows `part`; the row is measured again.
  void SetLabel(const UIPart& part);

  void Layout() override;
  bool OnMouseDown(const WindowEvent& event) override { return true; }
  void OnMouseUp(const WindowEvent& event) override;

  uint64_t contact_id() const { return contactId_; }
  void set_contact_id(uint64_t id) { contactId_ = id; }
  bool selected() const { return selected_; }
  ImageLayer* label() { return &label_; }
  ImageLayer* selection_background() { return &selectionBackground_; }

 private:
  ImageLayer selectionBackground_;
  ImageLayer label_;
  uint64_t contactId_ = 0;
  bool selected_ = false;
  Listener* listener_ = nullptr;
};

// Hidden without rows, shown (fading in) with one to five. Own units (the
// recipients field's). Main thread only.
class ContactCompletePanel : public PanelLayer, public ContactCompletePanelCell::Listener {
 public:
  static constexpr size_t kMaxRows = 5;

  class Delegate {
   public:
    // A row was clicked and is now the selected one.
    virtual void OnContactChosen() = 0;

   protected:
    ~Delegate() = default;
  };

  // `delegate` (not owned) outlives the panel.
  explicit ContactCompletePanel(Delegate* delegate);
  ~ContactCompletePanel() override;

  // Offers the contacts matching `query` in the contact search's order; an
  // empty query, or one matching nobody, hides the list at once.
  void SetQuery(const string16& query);
  // The selected row's contact; 0 without rows.
  uint64_t GetSelectedContact() const;
  void SetSelectedIndex(size_t index);
  // Moves the highlight by `delta` rows, wrapping at both ends.
  void MoveSelection(int delta);

  void OnCellClicked(ContactCompletePanelCell* row) override;
  void Layout() override;
  void Draw(Window* window) override;

  size_t visible_count() const { return visibleCount_; }
  size_t selected_index() const { return selectedIndex_; }
  ContactCompletePanelCell* row(size_t index) { return rows_[index].get(); }
  ImageLayer* divider(size_t index) { return dividers_[index].get(); }

 private:
  void RequestRedraw();
  void RemoveRows();

  std::vector<std::unique_ptr<ContactCompletePanelCell>> rows_;
  std::vector<std::unique_ptr<ImageLayer>> dividers_;
  size_t visibleCount_ = 0;
  size_t selectedIndex_ = 0;
  Delegate* delegate_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_CONTACT_COMPLETE_PANEL_H_
