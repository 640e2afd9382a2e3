#include "core/layout/text_run.h"

namespace vistrama_layout {

void TextRunListDeleter::operator()(std::vector<TextRun*>* runs) const {
  for (TextRun* run : *runs) delete run;
  delete runs;
}

}  // namespace vistrama_layout
