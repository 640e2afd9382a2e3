// What an image file says about itself, as the photo feeds' item text
// carries it: the rating, pixel size, camera settings, keywords, copyright
// and creation date, read from the file's own EXIF (libexif) and XMP packet
// (libxml2). Any thread; keeps no state.
#ifndef VISTRAMA_PLATFORM_LINUX_SPOTLIGHT_METADATA_H_
#define VISTRAMA_PLATFORM_LINUX_SPOTLIGHT_METADATA_H_

#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

class XmlWriter;

// Appends to `writer`, in this order and each only when the file gives it:
//   <gd:rating max="5" min="1" value="R"/>   xmp:Rating
//   gphoto:width, gphoto:height              the frame's size
//   exif:tags holding exif:exposure, exif:focallength, exif:fstop,
//     exif:iso (left out below 25), exif:flash (1 fired, 0 not),
//     exif:make, exif:model
//   media:keywords                           dc:subject, joined with ", "
//   copyright                                EXIF Copyright, else dc:rights
//   creation-date                            DateTimeOriginal (local time),
//                                            else the file's birth time,
//                                            else its modification time
// A path that is a symbolic link is followed once (a relative target from
// the link's folder); the result must be a regular file. A file with neither
// EXIF nor XMP gets nothing, not even exif:tags. Only JPEG files carry them
// here; the file is read segment by segment up to its scan, each segment at
// most 64 KiB.
void WriteSpotlightMetadata(const string16& path, XmlWriter* writer);

// The keywords, rating and rights of an XMP packet (UTF-8 XML), read with
// no network, no DTD and no entity expansion. False when it is not XML.
struct XmpFacts {
  std::string rating;
  std::string keywords;  // joined with ", "
  std::string rights;
};
bool ReadXmpPacket(const std::string& packet, XmpFacts* facts);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_SPOTLIGHT_METADATA_H_
