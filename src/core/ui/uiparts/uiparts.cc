// The atlas has two states: not loaded (no records: every lookup is empty)
// and loaded (the records never change again). Lookups only read, so they
// take no lock; the image is shared through the bitmap manager's resource
// cache, which does its own locking.
#include "core/ui/uiparts/uiparts.h"

#include <cstring>
#include <string>

#include "core/foundation/config_settings.h"
#include "core/foundation/resolve_url.h"
#include "core/service/message_files.h"
#include "core/ui/uiparts/UIParts.pb.h"

namespace tesselo {
namespace {

bool LookupInAtlas(const std::string& name, UIPart* part) {
  *part = UIParts::Instance()->Lookup(name.c_str());
  return true;
}

void CopyCorners(const UIPartsFile::TextureCoords& tc, TexQuad* quad) {
  quad->c[0] = {tc.llx(), tc.lly()};
  quad->c[1] = {tc.lrx(), tc.lry()};
  quad->c[2] = {tc.urx(), tc.ury()};
  quad->c[3] = {tc.ulx(), tc.uly()};
}

}  // namespace

UIParts* UIParts::Instance() {
  static UIParts* const instance = [] {
    auto* created = new UIParts();
    created->processAtlas_ = true;
    return created;
  }();
  return instance;
}

UIParts::UIParts()
    : path_(ConfigSettings::Instance()->Get(u"UIParts", u"File",
                                            GetResourceFolder() + u"/uiparts.tpb")) {}

UIParts::~UIParts() = default;

bool UIParts::Load() {
  file_ = std::make_unique<UIPartsFile>();
  const bool read = ReadTextMessageFile(path_, file_.get());
  // From its load on, the process atlas answers the name constructor.
  if (processAtlas_) SetUIPartAtlasLookup(&LookupInAtlas);
  return read;
}

UIPart UIParts::Lookup(const char* name) const {
  UIPart part;
  if (!file_ || !name) return part;
  for (const UIPartsFile::UIPartsRecord& record : file_->uiparts_records()) {
    if (std::strcmp(record.name().c_str(), name) != 0) continue;
    CopyCorners(record.tc(), &part.tex);
    part.size = TSSize{record.size().w(), record.size().h()};
    part.transpose = record.transpose();
    part.bitmap = Bitmap::LoadResource(kUIPartsImageName);
    break;
  }
  return part;
}

}  // namespace tesselo
