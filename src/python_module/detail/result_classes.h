// The Python classes of the result records: read-only views whose getters
// convert a copy of the stored field into new Python objects on every read.
// Each class's getters are made from its record's field list.
#pragma once

#include <Python.h>

#include <cstddef>
#include <tuple>

#include "model/records.h"
#include "python_module/detail/module_state.h"

namespace vossik::py {

// A record's Python class: its type name, "builtins." and the class name.
template <class Record>
struct PythonClass {
    using record_type = Record;
    const char* type_name;
};
inline constexpr std::size_t type_name_prefix = sizeof "builtins." - 1;

// The classes in registration order: a class's position is its slot in the
// module state and its place in the module's `__all__`.
inline constexpr std::tuple registered_classes{
    PythonClass<FileRequest>{"builtins.FileRequest"},
    PythonClass<ScanResult>{"builtins.ScanResult"},
    PythonClass<Workspace>{"builtins.Workspace"},
    PythonClass<Application>{"builtins.Application"},
    PythonClass<Technology>{"builtins.Technology"},
    PythonClass<BuildScript>{"builtins.BuildScript"},
    PythonClass<Entrypoint>{"builtins.Entrypoint"},
    PythonClass<EnvVar>{"builtins.EnvVar"},
    PythonClass<DependencySet>{"builtins.DependencySet"},
    PythonClass<DeclaredDep>{"builtins.DeclaredDep"},
    PythonClass<ManifestRef>{"builtins.ManifestRef"},
    PythonClass<SourceRef>{"builtins.SourceRef"},
    PythonClass<PythonInfo>{"builtins.PythonInfo"},
    PythonClass<NodeInfo>{"builtins.NodeInfo"},
    PythonClass<VersionPin>{"builtins.VersionPin"},
    PythonClass<Diagnostic>{"builtins.Diagnostic"},
    PythonClass<Evidence>{"builtins.Evidence"},
    PythonClass<Span>{"builtins.Span"},
};

// Class names in the order in which the module registers them.
const char* result_class_name(std::size_t index);

// Builds class `index` for `module` (a new reference, or nullptr with an
// exception set).
PyObject* create_result_class(PyObject* module, std::size_t index);

// Moves the record into a new ScanResult instance of the module's class; on
// failure the record is dropped and nullptr returned with an exception set.
PyObject* create_result_object(const ModuleState& state, ScanResult&& record);

}  // namespace vossik::py
