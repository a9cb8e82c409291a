#include "fileset/file_set.h"
#include "fileset/detail/file_rules.h"
