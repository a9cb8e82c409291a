// `scan` and `analyze` as Python sees them: their descriptions for the module
// (bound to the module object, which carries the classes they return).
#pragma once

#include <Python.h>

namespace vossik::py {

extern PyMethodDef scan_method;
extern PyMethodDef analyze_method;

}  // namespace vossik::py
