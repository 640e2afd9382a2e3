/*
 * Keeps recipients as a run of owned chips followed by an optional text entry. Edits go through
 * OnTextChanged to the completion list, and a separator, Return, loss of focus or a chosen contact
 * all lead to Commit, which tries to turn the text into a chip and then clears the entry. A chip
 * reports its remove button through its listener, and the field destroys it from the main queue.
 * Adding or removing chips only marks the layout stale; Layout later places chips, entry and
 * completion list in that order, sets the field's height and tells the parent to lay out again.
 */
#include "core/ui/contact_list_field.h"

#include <cmath>
#include <string>
#include <utility>

#include "core/foundation/localized_strings.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/render/draw_helpers.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "core/render/ui_part.h"
#include "core/render/window.h"
#include "core/store/contact.h"
#include "core/ui/owned_layers.h"

namespace tesselo {

namespace {

constexpr TSSize kRemoveButtonSize{27.0f, 24.0f};
constexpr TSColor kLabelColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr TSColor kHintColor{1.0f, 1.0f, 1.0f, 0.3f};
constexpr int kLabelFlags = 4;
constexpr float kChipGap = 5.0f;

// Both holders are created on first use and never deleted, so no destructor runs for them at exit.
const ThreePartImage& ChipBackground(bool hover) {
  static auto* const plain = new CachedAtlasImage<ThreePartImage>(
      [] { return ThreePartImage(UIPart(std::string("msg.recipient.bg")), false, 5.0f); });
  static auto* const hovered = new CachedAtlasImage<ThreePartImage>(
      [] { return ThreePartImage(UIPart(std::string("msg.recipient.bg.hover")), false, 5.0f); });
  return hover ? hovered->Get() : plain->Get();
}

FtFont* InterfaceFont() {
  return FtFont::Get(0, ContactListField::kFontSize, 0, kFtEncodingUnicode);
}

bool IsSeparator(char16 c) { return c == u',' || c == u';' || c == u' '; }

}  // namespace

// ---- ContactListFieldCell ----

ContactListFieldCell::ContactListFieldCell(const string16& text, Listener* listener)
    : route_(text), label_(route_.address()), listener_(listener) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Init();
}

ContactListFieldCell::ContactListFieldCell(uint64_t contact_id, Listener* listener)
    : contactId_(contact_id), listener_(listener) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (std::shared_ptr<Contact> contact = ContactManager::Instance()->Get(contact_id)) {
    label_ = contact->GetDisplayName();
  }
  Init();
}

// The button is a member, so it has to leave the layer tree before it is destroyed with the chip.
ContactListFieldCell::~ContactListFieldCell() { removeButton_.RemoveFromParent(); }

// Runs last in both constructors: GetSize renders the label, so label_ must already be set.
void ContactListFieldCell::Init() {
  removeButton_.SetImages(UIPart(std::string("msg.recipient.x")),
                          UIPart(std::string("icon.close.dn")));
  removeButton_.SetBounds(TSRect{{0, 0}, kRemoveButtonSize});
  removeButton_.set_on_click([this] {
    if (listener_ != nullptr) listener_->OnChipRemoveClicked(this);
  });
  AddChild(&removeButton_);
  SetBounds(TSRect{{0, 0}, GetSize()});
}

// Rendered on first need and then kept, which works because label_ does not change after
// construction. Null for an empty label or when there is no font; in the latter case the next call
// tries again.
Bitmap* ContactListFieldCell::GetLabelBitmap() {
  if (!labelBitmap_ && !label_.empty()) {
    if (FtFont* font = InterfaceFont()) {
      labelBitmap_ = RenderTextLineBitmap(font, label_, kMaxLabelWidth, &kLabelColor, kLabelFlags);
    }
  }
  return labelBitmap_.get();
}

// Measured with the plain background even under the mouse, so hovering does not reflow the rows.
// With a background minimum of 10 and a label 60 wide, the width is 10 + 60 + 27 - 5 = 92.
TSSize ContactListFieldCell::GetSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const ThreePartImage& background = ChipBackground(false);
  Bitmap* label = GetLabelBitmap();
  const float label_width = label != nullptr ? label->size().w : 0.0f;
  return TSSize{background.minWidth + label_width + kRemoveButtonSize.w - 5.0f,
                background.minHeight};
}

void ContactListFieldCell::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  // Right-aligned: in a chip 92 wide, the 27-wide button starts at x = 65.
  removeButton_.SetPosition(
      TSPoint{bounds.size.w - removeButton_.GetBounds().size.w, bounds.origin.y - 4.0f});
}

void ContactListFieldCell::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  window->DrawThreePartImage(GetBounds(), ChipBackground(IsHovered()));
  DrawBitmapAt(window, TSPoint{7.0f, 1.0f}, GetLabelBitmap());
}

// ---- ContactListField ----

ContactListField::ContactListField(bool editable) : completion_(this) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (editable) {
    entry_ = std::make_unique<TextLayer>(kFontSize);
    entry_->InitEntryStyle(true, kFontSize);
    entry_->set_stop_vertical_arrows(true);
    entry_->set_listener(this);
    AddChild(entry_.get());
  }
  completion_.SetHidden(true);
  AddChild(&completion_);
  SetNeedsLayout();
}

ContactListField::~ContactListField() {
  if (entry_) {
    // Cleared before the entry is detached, so a focus or text report during teardown cannot reach
    // Commit.
    entry_->set_listener(nullptr);
    entry_->RemoveFromParent();
  }
  completion_.RemoveFromParent();
  for (auto& chip : chips_) chip->RemoveFromParent();
}

void ContactListField::AppendChip(std::unique_ptr<ContactListFieldCell> chip) {
  AddChild(chip.get());
  // The completion list stays drawn over the chips.
  completion_.BringToFront();
  chips_.push_back(std::move(chip));
  ChipsChanged();
}

void ContactListField::ChipsChanged() {
  SetNeedsLayout();
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

bool ContactListField::AddAddressChip(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto chip = std::make_unique<ContactListFieldCell>(text, this);
  // The chip's constructor does the parsing. A chip without an address is dropped here, before it
  // has joined the layer tree or chips_.
  if (chip->route().address().empty()) return false;
  AppendChip(std::move(chip));
  return true;
}

bool ContactListField::AddContactChip(uint64_t contact_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  AppendChip(std::make_unique<ContactListFieldCell>(contact_id, this));
  return true;
}

void ContactListField::RemoveChip(ContactListFieldCell* chip, bool deferred) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (deferred) {
    // The task holds the field only weakly, and the chip pointer serves to find the chip in
    // chips_. A second click queued for the same chip finds nothing left to remove.
    PostToMain(weakFactory_.GetWeakPtr(),
               [chip](ContactListField& self) { self.RemoveChip(chip, false); });
    return;
  }
  if (DestroyOwnedLayer(chips_, chip)) ChipsChanged();
}

bool ContactListField::RemoveLastChip() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (chips_.empty()) return false;
  std::unique_ptr<ContactListFieldCell> last = std::move(chips_.back());
  chips_.pop_back();
  // Copied because the chip that holds the route is destroyed before the entry receives the text.
  // A contact chip has a default route, so the entry then ends up empty.
  const string16 address = last->route().address();
  last->RemoveFromParent();
  last.reset();
  if (entry_) entry_->SetText(address);
  ChipsChanged();
  return true;
}

bool ContactListField::Commit(bool drop_last_char) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!entry_) return false;
  const string16 text = entry_->GetText();
  if (text.empty()) return false;
  // An offered contact wins over the typed text, and drop_last_char then plays no part.
  if (completion_.visible_count() > 0) {
    AddContactChip(completion_.GetSelectedContact());
  } else {
    const string16 typed = drop_last_char ? text.substr(0, text.size() - 1) : text;
    // True although no chip was added: the key counts as handled, and the text stays, separator
    // included, for the user to finish.
    if (!AddAddressChip(typed)) return true;
  }
  entry_->SetText(string16());
  completion_.SetQuery(string16());
  return true;
}

bool ContactListField::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (entry_) entry_->SetFocused(true);
  return true;
}

bool ContactListField::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!entry_) return false;
  switch (event.character) {
    case kKeyUp:
      completion_.MoveSelection(-1);
      return true;
    case kKeyDown:
      completion_.MoveSelection(1);
      return true;
    case kKeyBackspace:
    case kKeyDelete:
      return RemoveLastChip();
    case kKeyReturn:
      return Commit(false);
    default:
      return false;
  }
}

void ContactListField::OnTextChanged(TextLayer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Clearing the query first means that an emptied entry leaves no old matches on offer.
  completion_.SetQuery(string16());
  const string16 text = entry_->GetText();
  if (!text.empty()) {
    completion_.SetQuery(text);
    // Must follow SetQuery, because Commit decides by the matches for the current text. A space is
    // a separator too, so typing one after a name takes the selected contact if any are offered.
    if (IsSeparator(text.back())) Commit(true);
  }
  SetNeedsLayout();
  LayoutIfNeeded();
}

void ContactListField::OnFocusChanged(TextLayer* layer, bool focused) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // If an earlier commit has already emptied the entry, this one returns at once and adds no
  // second chip.
  if (!focused) Commit(false);
}

void ContactListField::OnChipRemoveClicked(ContactListFieldCell* chip) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RemoveChip(chip, true);
}

void ContactListField::OnContactChosen() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Commit(false);
}

void ContactListField::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float width = GetBounds().size.w;
  // Right edge for the rows. At a width of 300 the limit is 280: a first chip 150 wide spans 5 to
  // 155, a second would run from 160 to 310, so it moves to x = 5, y = 28.
  const float limit = width - 20.0f;
  float x = 5.0f;
  float y = 5.0f;
  for (auto& chip : chips_) {
    const TSSize size = chip->GetSize();
    if (x + size.w > limit) {
      y += kRowStep;
      x = 5.0f;
    }
    chip->SetFrame(TSRect{{x, y}, size});
    chip->Layout();
    x += size.w + kChipGap;
  }
  if (entry_) {
    const TSSize size = entry_->font() != nullptr ? entry_->GetContentSize() : TSSize{};
    if (x + size.w > limit) {
      y += kRowStep;
      x = 5.0f;
    }
    x += 7.0f;
    // Centres the entry in an 18-unit line. The shift stays in y, so it also moves the completion
    // list and the field's bottom: content 16 high in the first row gives y = 6 and a field height
    // of 6 + 23 + 4 = 33.
    y += std::round((18.0f - size.h) / 2.0f);
    FtFont* font = entry_->font();
    const float line = font != nullptr ? std::round(font->GetLineHeight()) : 0.0f;
    entry_->SetFrame(TSRect{{x, y}, {limit, line}});
  }
  completion_.SetPosition(TSPoint{x - 13.0f, y + kRowStep + 7.0f});
  SetBounds(TSRect{GetBounds().origin, {width, y + kRowStep + 4.0f}});
  // Rendered anew on each pass, since the limit follows the field's width. With no font or no room
  // it stays null, and Draw skips it.
  hintBitmap_.reset();
  if (FtFont* font = InterfaceFont(); font != nullptr && limit > 0.0f) {
    hintBitmap_ = RenderTextLineBitmap(font, Localize("hint.type-recipient-emails"),
                                       static_cast<int>(limit), &kHintColor, 0);
  }
  // The height may have changed with the number of rows, so whatever the parent places around the
  // field has to move.
  if (Layer* parent = GetParent()) parent->SetNeedsLayout();
}

void ContactListField::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The hint shares the entry's origin, which Layout has set, and gives way to the first character
  // or chip.
  if (entry_ && entry_->GetText().empty() && chips_.empty() && hintBitmap_) {
    DrawBitmapAt(window, entry_->GetFrame().origin, hintBitmap_.get());
  }
  window->SetAlpha(1.0f);
}

}  // namespace tesselo
