/*
 * Turns the albums and events of the photo library into rows of the sidebar, on a worker, while
 * the album data arrives by another route. BuildLayout makes the section and asks for loading;
 * BuildItems waits until a notice from the manager or a Cancel raises the ready flag, or the time
 * runs out, then makes a row for each album position. A row's URI is the layout URI followed by
 * that position. The ready flag is never lowered, so after the first notice or cancel no later
 * build sleeps.
 */
#include "platform/linux/channels/iphoto_layout_generator.h"

#include <string>
#include <utility>

#include "core/feeds/content_feed.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

constexpr char16 kGeneratorName[] = u"iphoto:";
constexpr char16 kLocalScheme[] = u"local:";

LayoutOffset Offset(float width, float height) {
  LayoutOffset offset;
  offset.width = width;
  offset.height = height;
  return offset;
}

UIPart AtlasPart(const std::string& name) { return UIPart(name); }

string16 Decimal(int value) { return Utf8ToUtf16(std::to_string(value)); }

// A header row over the albums or the events.
LayoutItem HeaderRow(const char16* id, const char* text_key, const char16* button_id,
                     const char* image) {
  LayoutItem header;
  header.id = id;
  header.text.title = Localize(text_key);
  header.leftOffset = Offset(3, 0);
  const UIPart part = AtlasPart(image);
  // Rows pass their feed URI as the last argument; a header has no feed of its own and passes an
  // empty one.
  AddButtonToGroups(MakeLayoutButton(u"il", button_id, part, part, string16()), header.buttons);
  return header;
}

}  // namespace

IPhotoLayoutGenerator::IPhotoLayoutGenerator(IPhotoAlbumManager* manager,
                                             const std::string& title_key,
                                             const std::string& tooltip_key, const UIPart& icon,
                                             const UIPart& pressed_icon)
    : LayoutGenerator(Localize(tooltip_key.c_str()), icon, pressed_icon),
      manager_(manager),
      name_(kGeneratorName),
      titleKey_(title_key),
      tooltipKey_(tooltip_key),
      specialIcons_{{u"iphoto.all-photos", "sidebar.item.iphotoallphotos"},
                    {u"iphoto.last-import", "sidebar.item.iphotolastimport"},
                    {u"iphoto.last-12-months", "sidebar.item.iphotolastyear"},
                    {u"iphoto.flagged", "sidebar.item.iphotoflagged"}} {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Registered in the body, when mutex_ and readyChanged_ already exist, since a notice ends in
  // SetReady, which uses both.
  manager_->SetListener(this);
}

IPhotoLayoutGenerator::~IPhotoLayoutGenerator() {
  // First, so that the manager never calls a generator being destroyed.
  manager_->RemoveListener(this);
}

// Ends in a colon, so that appending position 3 gives the feed URI local:iphoto:3.
string16 IPhotoLayoutGenerator::GetLayoutUri() const { return kLocalScheme + name_; }

LayoutSubheader IPhotoLayoutGenerator::BuildLayout() {
  // Asking this early gives the load a head start on BuildItems, which may then not have to wait.
  manager_->EnsureLoading();
  LayoutSubheader section;
  MakeSection(section, u"subheader:iphoto", GetLayoutUri(), regImage_, dnImage_,
              Localize(titleKey_.c_str()), tooltip_);
  return section;
}

void IPhotoLayoutGenerator::SetReady() {
  {
    // The flag changes under the mutex, so a waiter that has tested it but not yet gone to sleep
    // cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(mutex_);
    ready_ = true;
  }
  readyChanged_.notify_all();
}

// Raises the same flag as a loaded library: the released build does not stop, it goes on to make
// rows from what the manager holds.
void IPhotoLayoutGenerator::Cancel() { SetReady(); }

void IPhotoLayoutGenerator::OnAlbumsChanged(IPhotoAlbumManager*) { SetReady(); }

void IPhotoLayoutGenerator::BuildItems(const string16&, LayoutSubheader& section) {
  if (!manager_->IsLoaded()) {
    manager_->EnsureLoading();
    // Called before the lock is taken, so the hook may itself call Cancel, which locks mutex_.
    if (waitHook_) waitHook_();
    // Bounded: should the loader's main-queue task never run (the main loop
    // stopped), the build goes on with what the manager holds.
    std::unique_lock<std::mutex> lock(mutex_);
    // The flag is tested before sleeping, so a notice that came since EnsureLoading still counts.
    readyChanged_.wait_for(lock, loadWait_, [this] { return ready_; });
  }
  const int first_album = manager_->GetFirstAlbumIndex();
  const int first_event = manager_->GetFirstEventIndex();
  const int count = manager_->GetAlbumCount();
  // Unsigned, so that "no event" (-1) compares as beyond every position.
  const unsigned album_limit = static_cast<unsigned>(first_album) + 1;
  const unsigned event_limit = static_cast<unsigned>(first_event) + 1;
  int headers = 0;
  int last_import = 0;
  for (int i = 0; i < count; ++i) {
    // A header needs at least two albums under it. With first_album 5, first_event 8 and count 12,
    // album_limit is 6 and both tests hold; with first_event 6 the only album is 5 and no header
    // is made.
    if (i == first_album && static_cast<unsigned>(count) > album_limit &&
        static_cast<unsigned>(first_event) > album_limit) {
      ++headers;
      section.items.push_back(HeaderRow(u"item:album_header", "iphoto.albums",
                                        u"button:iphotoalbumheader", "sidebar.item.iphotoalbums"));
    } else if (i == first_event && static_cast<unsigned>(count) > event_limit) {
      // The same rule for the events: with first_event 8, event_limit is 9, so a count of 9 (one
      // event) gives no header and 10 does.
      ++headers;
      section.items.push_back(HeaderRow(u"item:event_header", "iphoto.events",
                                        u"button:iphotoeventheader", "sidebar.item.iphotoevents"));
    }
    const string16 id = manager_->GetAlbumId(i);
    LayoutItem row;
    row.id = u"item:iphoto" + Decimal(i);
    row.text.title = id;
    row.text.count = manager_->GetAlbumPhotoCount(i);
    row.action.feed = GetLayoutUri() + Decimal(i);
    // Headers shift the rows, so position 7 below one header is item 8. This holds when the
    // section's items come in empty. With no such album the index stays 0, the first item.
    if (id == u"iphoto.last-import") last_import = headers + i;
    LayoutButton button;
    const bool has_button = MakeRowButton(id, i, first_album, first_event, &button);
    if (has_button) AddButtonToGroups(button, row.buttons);
    row.initialOffset = i == 0 ? Offset(0, 0) : Offset(20, 0);
    row.leftOffset = has_button ? Offset(3, 0) : Offset(15, 0);
    section.items.push_back(std::move(row));
  }
  if (!section.items.empty()) section.selectedIndex = last_import;
}

// Picks the icon by album id first and by position second, so a special album keeps its own icon
// wherever it stands. With first_album 4 and first_event 9, position 6 gets the album icon and 9
// the event icon, while an ordinary id at position 2 gets none: the result is false and the button
// is left untouched.
bool IPhotoLayoutGenerator::MakeRowButton(const string16& id, int position, int first_album,
                                          int first_event, LayoutButton* button) const {
  const string16 target = GetLayoutUri() + Decimal(position);
  const auto special = specialIcons_.find(id);
  if (special != specialIcons_.end()) {
    const UIPart part = AtlasPart(special->second);
    *button = MakeLayoutButton(u"il", u"button:" + id, part, part, target);
    return true;
  }
  const char* image = nullptr;
  if (first_album != -1 && position >= first_album &&
      (first_event == -1 || position < first_event)) {
    image = "sidebar.item.iphotoalbum";
  } else if (first_event != -1 && position >= first_event) {
    image = "sidebar.item.iphotoevent";
  }
  if (!image) return false;
  const UIPart part = AtlasPart(image);
  *button = MakeLayoutButton(u"il", u"button:album" + Decimal(position), part, part, target);
  return true;
}

LocalFeedSource IPhotoLayoutGenerator::GetFeedSource(const string16& path) {
  LocalFeedSource source;
  // An empty path names no feed and gives a default source; any other is passed on as it stands,
  // and finding the feed is left to the feed's maker.
  if (path.empty()) return source;
  source.source = kContentSourceIPhoto;
  source.url = path;
  return source;
}

}  // namespace tesselo
