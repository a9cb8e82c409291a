#include "pipeline/application_assembly.h"

namespace vossik {

// Without ecosystem findings there is nothing to assemble.
std::vector<Application> assemble_applications(const std::vector<PythonAppRecord>&, const NodeFindings&) {
    return {};
}

}  // namespace vossik
