// The interface-parts atlas: the list of named rectangles of "uiparts.png"
// that every piece of interface art is drawn from.
#ifndef VISTRAMA_CORE_UI_UIPARTS_UIPARTS_H_
#define VISTRAMA_CORE_UI_UIPARTS_UIPARTS_H_

#include <memory>

#include "core/foundation/string16.h"
#include "core/render/ui_part.h"

namespace tesselo {

class UIPartsFile;

// The image every part is cut from, a resource of the host.
inline constexpr char16_t kUIPartsImageName[] = u"uiparts.png";

class UIParts {
 public:
  // The process-wide atlas, made on the first call from any thread and never
  // freed. That call fixes the list's path; each Load of it installs the
  // lookup behind UIPart's name constructor (SetUIPartAtlasLookup).
  static UIParts* Instance();

  // The list's path: the settings value "UIParts"/"File" when present (used
  // as it is), else "uiparts.tpb" in the host's resource folder.
  UIParts();
  ~UIParts();
  UIParts(const UIParts&) = delete;
  UIParts& operator=(const UIParts&) = delete;

  // Reads the list at path() into a fresh set of records, replacing any
  // earlier ones. False when it is missing, unreadable, empty or not the text
  // format of UIPartsFile; records read before a syntax error stay. Start-up
  // calls it once, before any lookup.
  bool Load();

  // The first record whose name equals `name` byte for byte (case and blanks
  // count), with the shared atlas image (Bitmap::LoadResource, which decodes
  // it once and remembers a failure). An empty part before Load, for a null
  // name and for a name no record has; a record without coordinates or size
  // gives zeros there. Any thread after Load.
  UIPart Lookup(const char* name) const;

  const string16& path() const { return path_; }

 private:
  std::unique_ptr<UIPartsFile> file_;
  string16 path_;
  bool processAtlas_ = false;  // Instance's
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_UIPARTS_UIPARTS_H_
