/*
 * Builds the declaration-driven part of a framework detection: one evidence per declaration of the
 * package, plus setup.py mentions when setup.py was read.
 */
#include "ecosystems/python/frameworks/detail/declared_framework.h"

#include <array>
#include <string>
#include <utility>

#include "ecosystems/python/frameworks/frameworks.h"

namespace vossik::detail {

FrameworkDetection detect_declared_framework(const PythonDetectorContext& context, std::string_view package) {
    FrameworkDetection detection;
    for (const DeclaredDep& dep : find_declared_dependencies(context.declared, package)) {
        detection.evidence.push_back(evidence_from_declared_dep(dep));
    }
    // Only declarations name the framework; evidence added later from setup.py never sets it.
    if (!detection.evidence.empty()) detection.framework = std::string(package);
    return detection;
}

void add_setup_py_evidence(const PythonDetectorContext& context, std::string_view package,
                           FrameworkDetection& detection) {
    if (!context.setup_py_path) return;
    // A one-name list, so only mentions of this package yield evidence.
    const std::array<std::string_view, 1> names{package};
    for (Evidence& evidence : marker_file_evidence(context.setup_py_frameworks, *context.setup_py_path, names)) {
        detection.evidence.push_back(std::move(evidence));
    }
}

}  // namespace vossik::detail
