// The generators of local layouts: one per place, each giving the place's
// sidebar section, the items of one of its folders and the feed of a folder.
// Generators run on LocalLayout's workers, one at a time, under its mutex;
// they read the file system and fill plain layout records.
#ifndef VISTRAMA_CORE_CHANNELS_LAYOUT_GENERATORS_H_
#define VISTRAMA_CORE_CHANNELS_LAYOUT_GENERATORS_H_

#include <cstdint>
#include <memory>

#include "core/channels/layout.h"
#include "core/foundation/string16.h"
#include "core/render/ui_part.h"

namespace tesselo {

class ContentFeed;

// Which feed opens a local path: a content source (content_feed.h, 21 for a
// local folder) and its URL. Plain data, so a worker can choose it and the
// main thread make the feed. Empty when there is none.
struct LocalFeedSource {
  int32_t source = 0;
  string16 url;
  bool empty() const { return url.empty(); }
};

class LayoutGenerator {
 public:
  virtual ~LayoutGenerator() = default;
  LayoutGenerator(const LayoutGenerator&) = delete;
  LayoutGenerator& operator=(const LayoutGenerator&) = delete;

  // The place's own section.
  virtual LayoutSubheader BuildLayout() = 0;
  // Fills `section` with the items of the folder `path` (the URI's rest
  // after the generator's name).
  virtual void BuildItems(const string16& path, LayoutSubheader& section) = 0;
  // The feed that opens `path`. Any thread.
  virtual LocalFeedSource GetFeedSource(const string16& path) = 0;
  // The prefix that follows "local:" in this generator's URIs.
  virtual string16 GetName() const = 0;
  // The URI that opens the place.
  virtual string16 GetLayoutUri() const = 0;

  // The feed of GetFeedSource, made and initialized; null when there is
  // none. Main thread, like every feed.
  std::shared_ptr<ContentFeed> CreateFeed(const string16& path);

 protected:
  LayoutGenerator(const string16& tooltip, const UIPart& reg_image, const UIPart& dn_image);

  const string16 tooltip_;
  const UIPart regImage_;  // the section's normal and pressed images
  const UIPart dnImage_;
};

// The images and URIs that differ between a folder place and a folder on a
// disk; BuildFolderItems is the shared walk.
struct FolderItemsStyle {
  string16 uri;  // "local:" + the generator's name
  UIPart folderImage;
  UIPart backImage;
  UIPart arrowImage;
  // A disk's root has no back item.
  bool backAtVolumeRoot = true;
  string16 currentButtonId;
};

// A folder place: "dir-" + the folder + ":".
class PathLayoutGenerator : public LayoutGenerator {
 public:
  PathLayoutGenerator(const string16& path, const string16& tooltip, const UIPart& reg_image,
                      const UIPart& dn_image);

  LayoutSubheader BuildLayout() override;
  void BuildItems(const string16& path, LayoutSubheader& section) override;
  LocalFeedSource GetFeedSource(const string16& path) override;
  string16 GetName() const override { return name_; }
  string16 GetLayoutUri() const override;

 private:
  const string16 name_;
  const string16 path_;
  const FolderItemsStyle style_;
};

// The mounted disks: "volume:"; an empty path lists them, any other path is a
// folder on one.
class VolumeLayoutGenerator : public LayoutGenerator {
 public:
  VolumeLayoutGenerator(const string16& title, const string16& tooltip, const UIPart& reg_image,
                        const UIPart& dn_image, const UIPart& item_image);

  LayoutSubheader BuildLayout() override;
  void BuildItems(const string16& path, LayoutSubheader& section) override;
  LocalFeedSource GetFeedSource(const string16& path) override;
  string16 GetName() const override;
  string16 GetLayoutUri() const override;

 private:
  void BuildVolumeList(LayoutSubheader& section);

  const string16 title_;
  const UIPart itemImage_;
  const FolderItemsStyle style_;
};

// A button at `location` with the two images, opening `layout_uri` when that
// is not empty.
LayoutButton MakeLayoutButton(const string16& location, const string16& id, const UIPart& reg,
                              const UIPart& dn, const string16& layout_uri);

// A place's section: offset (-16, 0), an image button and a title button
// (white, blue while pressed, offset (3, 2)), both under "sb" and opening
// `layout_uri`.
void MakeSection(LayoutSubheader& section, const string16& id, const string16& layout_uri,
                 const UIPart& reg, const UIPart& dn, const string16& title,
                 const string16& tooltip);

// One level of `path`, hidden entries skipped: whether it holds a folder and
// how many pictures. A folder on the network automount counts as holding
// folders and no pictures, unread. Unreadable folders hold nothing.
void ScanFolder(const string16& path, bool& has_subfolders, int& image_count);

// The back, current and subfolder items of the folder `path` (see the
// generators); nothing when `path` is neither a folder nor a mounted volume.
void BuildFolderItems(const FolderItemsStyle& style, const string16& path,
                      LayoutSubheader& section);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_LAYOUT_GENERATORS_H_
