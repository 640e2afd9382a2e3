// Compiles the declarations alone: they need nothing else to be complete.
#include "helper/npapi/npapi_min.h"
