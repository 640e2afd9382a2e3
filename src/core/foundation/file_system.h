// Folders and file status: the system services the file helpers rely on.
#ifndef VISTRAMA_CORE_FOUNDATION_FILE_SYSTEM_H_
#define VISTRAMA_CORE_FOUNDATION_FILE_SYSTEM_H_

#include <string>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

// The UTF-8 form of `path` for the system. False for malformed UTF-16 and for
// a path holding a zero unit (the system would see a shorter path).
bool PathToNative(const string16& path, std::string* native);

// Follows symbolic links. False when the path cannot be examined.
bool IsDirectory(const string16& path);
bool IsRegularFile(const string16& path);

// True when `path` already is a folder; else creates every missing component
// from the root with owner-only permissions (0700). False at the first
// component that is ".", ".." or cannot be created; folders made before that
// stay. Any thread.
bool CreateDirectories(const string16& path);

// Makes a new private folder (mode 0700) named "VistramaTemp." and twelve
// random letters and digits (from getrandom) in $TMPDIR when that is an
// absolute path, else in /tmp, and gives its path. A name already taken is
// drawn again. False, `path` untouched, when no folder can be made. Any
// thread.
bool CreateTemporaryFolder(string16* path);

// The whole target text of the symbolic link `path`, however long, when it is
// strict UTF-8. False, `target` untouched, when the path is no symbolic link,
// cannot be read or its target is not UTF-8. Any thread.
bool ReadSymbolicLink(const string16& path, string16* target);

// Appends the folder of every mounted volume: the folders (hidden ones too)
// directly inside the mount roots /media/$USER, /run/media/$USER and /mnt,
// each root's in byte order of their lower-cased names. Always true.
bool ListVolumes(std::vector<string16>* volumes);

// ListVolumes over the given roots.
bool ListVolumesIn(const std::vector<string16>& roots, std::vector<string16>* volumes);

// Tests only: ListVolumes (and so IsMountedVolume) reads `roots` instead of
// the user's mount roots until ResetVolumeRootsForTesting. Any thread.
void SetVolumeRootsForTesting(const std::vector<string16>& roots);
void ResetVolumeRootsForTesting();

// True when `path` lies on the network automount folder "/net": the path and
// "/net" can be examined and share a device, and "/net" is a mount point (a
// device of its own, not that of "/"). False when "/net" does not exist; a
// plain "/net" folder on the root file system would otherwise claim every
// path there. Any thread.
bool IsOnNetworkMount(const string16& path);

// The same test against `mount_folder` instead of "/net".
bool IsOnNetworkMountAt(const string16& path, const string16& mount_folder);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_FILE_SYSTEM_H_
