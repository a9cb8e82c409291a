#include "json/json.h"
#include "base/utf8.h"
