// The part shared by the declaration-driven detectors: the framework is
// reported when some source declares its package, with one evidence per
// declaration; setup.py mentions add evidence but never report it.
#pragma once

#include <string_view>

#include "ecosystems/python/python_app.h"

namespace vossik::detail {

// The detection from the declarations of `package`, reported as `package`.
[[nodiscard]] FrameworkDetection detect_declared_framework(const PythonDetectorContext& context,
                                                          std::string_view package);

// Appends the setup.py evidence for `package` when setup.py was read.
void add_setup_py_evidence(const PythonDetectorContext& context, std::string_view package,
                           FrameworkDetection& detection);

}  // namespace vossik::detail
