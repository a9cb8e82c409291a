/*
 * Defines the Python application discovery, which ignores all four inputs and always returns no
 * records.
 */
#include "pipeline/python_discovery.h"

namespace vossik {

std::vector<PythonAppRecord> discover_python_applications(FileSet&, const std::optional<std::string>&,
                                                          std::string_view, const std::optional<std::string>&) {
    return {};
}

}  // namespace vossik
