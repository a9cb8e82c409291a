/*
 * Flask detection is the shared declared-framework result plus any setup.py mention evidence for
 * "flask".
 */
#include "ecosystems/python/frameworks/detail/declared_framework.h"
#include "ecosystems/python/frameworks/frameworks.h"

namespace vossik {

FrameworkDetection detect_flask(const PythonDetectorContext& context) {
    FrameworkDetection detection = detail::detect_declared_framework(context, "flask");
    detail::add_setup_py_evidence(context, "flask", detection);
    return detection;
}

}  // namespace vossik
