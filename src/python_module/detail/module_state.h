// What one `_vossik` module object owns: its 18 result classes and the
// exception kind of internal faults. Kept per module object, never in
// process-wide variables, so that two interpreters never share a type.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>

namespace vossik::py {

inline constexpr std::size_t result_class_count = 18;

struct ModuleState {
    // Indexed by registration order (see result_classes.h).
    std::array<PyObject*, result_class_count> classes;
    PyObject* internal_fault;
};

inline ModuleState& module_state(PyObject* module) { return *static_cast<ModuleState*>(PyModule_GetState(module)); }

// The state of the module that defined `type` (every result class has one).
inline ModuleState& defining_module_state(PyTypeObject* type) {
    return *static_cast<ModuleState*>(PyType_GetModuleState(type));
}

}  // namespace vossik::py
