// What fileset offers: its own public headers and those of its public
// dependencies.
#include "fileset/file_set.h"
#include "glob/glob.h"
#include "model/records.h"
