/*
 * Builds sidebar sections and their items from folders and mounted disks, and names the feed that
 * shows a folder's pictures. The two generators differ in their URI prefix and style; both lead to
 * MakeSection for the heading and to BuildFolderItems for a folder's contents, while the volume
 * generator adds a list of disks. ScanFolder decides what is worth listing and whether an entry
 * opens as a further layout or straight as a feed. The URIs written into the items are a
 * generator's prefix followed by a full path, which comes back as the `path` of BuildItems or
 * GetFeedSource.
 */
#include "core/channels/layout_generators.h"

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/feeds/local_file_content_feed.h"
#include "core/foundation/digest.h"
#include "core/foundation/file_system.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/path_util.h"
#include "core/foundation/thread_check.h"

namespace tesselo {
namespace {

constexpr char16 kLocalScheme[] = u"local:";
constexpr char16 kVolumeName[] = u"volume:";
// Twelve hex digits keep 48 bits of the path's hash, which makes a short id of fixed length
// whatever the path.
constexpr size_t kIdDigits = 12;

LayoutOffset Offset(float width, float height) {
  LayoutOffset offset;
  offset.width = width;
  offset.height = height;
  return offset;
}

UIPart AtlasPart(const char* name) { return UIPart(std::string(name)); }

// `name` already ends in a colon, so a path can be appended to the uri directly: "dir-/home/x:"
// gives "local:dir-/home/x:". PathLayoutGenerator passes its own name_ here while it is being
// constructed, so name_ must stay declared before style_.
FolderItemsStyle FolderStyle(const string16& name, bool back_at_volume_root,
                             const char16* current_button_id) {
  FolderItemsStyle style;
  style.uri = kLocalScheme + name;
  style.folderImage = AtlasPart("sidebar.item.folder");
  style.backImage = AtlasPart("sidebar.local.back");
  style.arrowImage = AtlasPart("sidebar.arrow.r");
  style.backAtVolumeRoot = back_at_volume_root;
  style.currentButtonId = current_button_id;
  return style;
}

// A folder entry of the walk that can be opened by its path: folders whose
// name is not UTF-8 carry a replaced name, which would name another folder
// or none; entries that were no folder when listed (broken links, link
// loops, sockets) carry no folder flag.
bool IsListableFolder(const DirContentsIterator::Entry& entry) {
  return entry.isFolder && !entry.isHidden && entry.url.empty();
}

// A local folder's feed; empty without a path or for one the system cannot
// take.
LocalFeedSource FolderFeedSource(const string16& path) {
  LocalFeedSource source;
  if (path.empty()) return source;
  source.source = kContentSourceLocalFolder;
  source.url = FilePathToUrl(path);
  return source;
}

}  // namespace

LayoutGenerator::LayoutGenerator(const string16& tooltip, const UIPart& reg_image,
                                 const UIPart& dn_image)
    : tooltip_(tooltip), regImage_(reg_image), dnImage_(dn_image) {}

std::shared_ptr<ContentFeed> LayoutGenerator::CreateFeed(const string16& path) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const LocalFeedSource source = GetFeedSource(path);
  // An empty source stops here, so the feed factory is not asked to open an empty URL.
  if (source.empty()) return nullptr;
  return CreateContentFeed(source.source, source.url);
}

LayoutButton MakeLayoutButton(const string16& location, const string16& id, const UIPart& reg,
                              const UIPart& dn, const string16& layout_uri) {
  LayoutButton button;
  button.id = id;
  button.location = location;
  button.resource.reg = reg;
  button.resource.dn = dn;
  if (!layout_uri.empty()) button.action.layout = layout_uri;
  return button;
}

void MakeSection(LayoutSubheader& section, const string16& id, const string16& layout_uri,
                 const UIPart& reg, const UIPart& dn, const string16& title,
                 const string16& tooltip) {
  section.id = id;
  section.offset = Offset(-16, 0);

  LayoutButton image = MakeLayoutButton(u"sb", id, reg, dn, layout_uri);
  image.action.layout = layout_uri;

  LayoutButton label;
  label.id = id;
  label.location = u"sb";
  label.text.title = title;
  label.text.tooltip = tooltip;
  label.text.color.baseColor = TSColor{1.0f, 1.0f, 1.0f, 1.0f};
  label.text.downColor.baseColor = TSColor{0.067f, 0.5f, 0.816f, 1.0f};
  label.offset = Offset(3, 2);
  label.action.layout = layout_uri;

  // Picture and title share one id and one layout, so a click on either has the same effect and is
  // logged under the same name.
  AddButtonToGroups(image, section.buttons);
  AddButtonToGroups(label, section.buttons);
}

void ScanFolder(const string16& path, bool& has_subfolders, int& image_count) {
  // Both results are reset first, because BuildFolderItems passes the same two variables again for
  // one subfolder after another.
  has_subfolders = false;
  image_count = 0;
  // Reading an automounted folder can make the system mount remote shares, which may be slow or
  // hang. Answering that there are subfolders keeps the entry in the lists, where a folder with
  // neither subfolders nor pictures is dropped.
  if (IsOnNetworkMount(path)) {
    has_subfolders = true;
    return;
  }
  std::shared_ptr<DirContentsIterator> walk = DirContentsIterator::Create(path);
  DirContentsIterator::Entry entry;
  // The walk goes on after the first subfolder is found, because the pictures still have to be
  // counted.
  while (walk->Next(&entry)) {
    if (entry.isHidden) continue;
    if (entry.isFile) {
      // A picture whose name is not UTF-8 still shows in the folder's feed.
      if (IsImageFile(entry.path)) ++image_count;
    } else if (!has_subfolders && IsListableFolder(entry)) {
      has_subfolders = true;
    }
  }
}

// Appends the back item if there is one, then the folder itself, then its subfolders. The URIs
// keep the prefix of the same generator, so moving up or down stays within one sidebar section.
void BuildFolderItems(const FolderItemsStyle& style, const string16& path,
                      LayoutSubheader& section) {
  if (!IsDirectory(path) && !IsMountedVolume(path)) return;

  string16 parent;
  // Going back is not limited to the place's own folder: from /home/x the item leads to
  // "local:dir-/home/x:/home". For disks backAtVolumeRoot is false, so the way up ends at the
  // volume's root.
  if (GetParentPath(path, &parent) && (style.backAtVolumeRoot || !IsMountedVolume(path))) {
    LayoutItem back;
    back.id = u"item:back:";
    back.text.title = Localize("sidebar.back-one-folder");
    back.text.tooltip = parent;
    back.action.layout = style.uri + parent;
    AddButtonToGroups(MakeLayoutButton(u"il", u"button:up_directory", style.backImage,
                                       style.backImage, style.uri + parent),
                      back.buttons);
    section.items.push_back(std::move(back));
  }

  bool has_subfolders = false;
  int image_count = 0;
  ScanFolder(path, has_subfolders, image_count);
  LayoutItem current;
  current.id = u"item:current:";
  current.isDefault.set_value(true);
  current.text.title = GetDisplayName(path);
  // The open folder shows its count even when it is 0; the subfolders below show theirs from 1 up.
  current.text.count = image_count;
  current.text.tooltip = path;
  // Selecting this item shows the pictures through a feed, while its button carries the same URI
  // as a layout.
  current.action.feed = style.uri + path;
  current.leftOffset = Offset(3, 0);
  AddButtonToGroups(MakeLayoutButton(u"il", style.currentButtonId, style.folderImage,
                                     style.folderImage, style.uri + path),
                    current.buttons);
  section.items.push_back(std::move(current));
  // In a section that came in empty this is 1 after a back item and 0 without one. ApplyLayout
  // selects the item at this index, which opens the folder's feed.
  section.selectedIndex = static_cast<int32_t>(section.items.size() - 1);

  // The first scan gave just totals, so the folder is walked a second time for its entries.
  // Nothing is sorted here: the items follow the order of the iterator.
  std::shared_ptr<DirContentsIterator> walk = DirContentsIterator::Create(path);
  DirContentsIterator::Entry entry;
  while (walk->Next(&entry)) {
    if (!IsListableFolder(entry)) continue;
    const string16& folder = entry.path;
    ScanFolder(folder, has_subfolders, image_count);
    // Folders that offer nothing to open are left out, and so are unreadable ones, which scan as
    // empty.
    if (!has_subfolders && image_count == 0) continue;
    LayoutItem item;
    const string16 name = GetDisplayName(folder);
    // The hash covers the full path, so the id is the same on each rebuild, and folders of equal
    // name in different places get different ids.
    item.id = u"item:" + Sha256HexPrefix(folder, kIdDigits);
    item.text.title = u"    " + name;
    if (image_count >= 1) item.text.count = image_count;
    // Subfolders take precedence over pictures. A folder with 2 subfolders and 5 pictures shows
    // the count 5 and an arrow and opens as a layout, whose current item then leads to the
    // pictures. With the 5 pictures alone it opens as a feed at once.
    if (has_subfolders) {
      item.action.layout = style.uri + folder;
      AddButtonToGroups(MakeLayoutButton(u"ir", u"button:into_directory" + name, style.arrowImage,
                                         style.arrowImage, style.uri + folder),
                        item.buttons);
      item.rightOffset = Offset(3, 0);
      item.rightAlign.set_value(true);
    } else {
      item.action.feed = style.uri + folder;
    }
    section.items.push_back(std::move(item));
  }
}

// PathLayoutGenerator -------------------------------------------------------

PathLayoutGenerator::PathLayoutGenerator(const string16& path, const string16& tooltip,
                                         const UIPart& reg_image, const UIPart& dn_image)
    : LayoutGenerator(tooltip, reg_image, dn_image),
      name_(u"dir-" + path + u":"),
      path_(path),
      style_(FolderStyle(name_, true, u"button:this_directory")) {}

// The folder appears twice, once in the prefix and once as the path to open: "/home/x" gives
// "local:dir-/home/x:/home/x".
string16 PathLayoutGenerator::GetLayoutUri() const { return kLocalScheme + name_ + path_; }

LayoutSubheader PathLayoutGenerator::BuildLayout() {
  LayoutSubheader section;
  MakeSection(section, u"subheader:" + path_, GetLayoutUri(), regImage_, dnImage_,
              GetDisplayName(path_), tooltip_);
  return section;
}

void PathLayoutGenerator::BuildItems(const string16& path, LayoutSubheader& section) {
  BuildFolderItems(style_, path, section);
}

LocalFeedSource PathLayoutGenerator::GetFeedSource(const string16& path) {
  return FolderFeedSource(path);
}

// VolumeLayoutGenerator -----------------------------------------------------

VolumeLayoutGenerator::VolumeLayoutGenerator(const string16& title, const string16& tooltip,
                                             const UIPart& reg_image, const UIPart& dn_image,
                                             const UIPart& item_image)
    : LayoutGenerator(tooltip, reg_image, dn_image),
      title_(title),
      itemImage_(item_image),
      style_(FolderStyle(kVolumeName, false, u"button:this_directory_l")) {}

string16 VolumeLayoutGenerator::GetName() const { return kVolumeName; }

string16 VolumeLayoutGenerator::GetLayoutUri() const {
  // One side has to be a string16, since two character arrays cannot be added.
  return string16(kLocalScheme) + kVolumeName;
}

LayoutSubheader VolumeLayoutGenerator::BuildLayout() {
  LayoutSubheader section;
  MakeSection(section, u"subheader:volumes", GetLayoutUri(), regImage_, dnImage_, title_, tooltip_);
  return section;
}

void VolumeLayoutGenerator::BuildItems(const string16& path, LayoutSubheader& section) {
  // The section's own URI ends after "volume:", which gives an empty path and so the list of
  // disks. A path that no longer exists, such as a folder on an unplugged disk, falls back to that
  // list too.
  if (path.empty() || (!IsDirectory(path) && !IsMountedVolume(path))) {
    BuildVolumeList(section);
  } else {
    BuildFolderItems(style_, path, section);
  }
}

void VolumeLayoutGenerator::BuildVolumeList(LayoutSubheader& section) {
  std::vector<string16> volumes;
  ListVolumes(&volumes);
  for (const string16& volume : volumes) {
    bool has_subfolders = false;
    int image_count = 0;
    ScanFolder(volume, has_subfolders, image_count);
    // Disks without pictures or folders at their top level are not listed.
    if (!has_subfolders && image_count == 0) continue;
    LayoutItem item;
    item.id = u"item:" + Sha256HexPrefix(volume, kIdDigits);
    // Volumes lie directly inside a mount root, whose path is left out.
    string16 root;
    item.text.title = volume;
    if (GetParentPath(volume, &root)) {
      // With the root "/mnt" the prefix is "/mnt/" and "/mnt/disk" is shown as "disk". The root
      // "/" already ends in a slash and must not get a second one. If the prefix does not match,
      // the full path set above stays.
      const string16 prefix = root == u"/" ? root : root + u"/";
      if (volume.compare(0, prefix.size(), prefix) == 0) {
        item.text.title = volume.substr(prefix.size());
      }
    }
    item.leftOffset = Offset(3, 0);
    // The same choice as for subfolders, but the button below carries the layout URI in both
    // cases, so a disk with pictures alone can still be entered as a folder.
    if (has_subfolders) {
      item.action.layout = style_.uri + volume;
    } else {
      item.action.feed = style_.uri + volume;
    }
    AddButtonToGroups(MakeLayoutButton(u"il", u"button:into_directory" + volume, itemImage_,
                                       itemImage_, style_.uri + volume),
                      item.buttons);
    section.items.push_back(std::move(item));
  }
}

LocalFeedSource VolumeLayoutGenerator::GetFeedSource(const string16& path) {
  return FolderFeedSource(path);
}

}  // namespace tesselo
