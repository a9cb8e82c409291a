#include "ecosystems/python/python_app.h"

namespace vossik {

// FastAPI is not recognised yet: it reports nothing.
FrameworkDetection analyze_fastapi_application(const PythonDetectorContext&) {
    return {};
}

}  // namespace vossik
