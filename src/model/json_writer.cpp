#include "model/json_writer.h"

namespace vossik {

std::string scan_result_to_json(const ScanResult&) { return "{}"; }

}  // namespace vossik
