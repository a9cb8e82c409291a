#include "json/json.h"
#include "toml/toml.h"
