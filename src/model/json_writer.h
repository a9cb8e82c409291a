// Canonical JSON of a result tree: UTF-8, keys in declaration order, compact.
#pragma once

#include <string>

#include "model/records.h"

namespace vossik {

std::string scan_result_to_json(const ScanResult& result);

}  // namespace vossik
