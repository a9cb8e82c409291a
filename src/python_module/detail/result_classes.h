// The Python classes of the result records: read-only views whose getters
// convert a copy of the stored field into new Python objects on every read.
#pragma once

#include <Python.h>

#include <cstddef>

#include "model/records.h"
#include "python_module/detail/module_state.h"

namespace vossik::py {

// Class names in the order in which the module registers them.
const char* result_class_name(std::size_t index);

// Builds class `index` for `module` (a new reference, or nullptr with an
// exception set).
PyObject* create_result_class(PyObject* module, std::size_t index);

// Moves the record into a new ScanResult instance of the module's class; on
// failure the record is dropped and nullptr returned with an exception set.
PyObject* create_result_object(const ModuleState& state, ScanResult&& record);

}  // namespace vossik::py
