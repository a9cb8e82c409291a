#include "python_module/detail/result_classes.h"

#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/json_writer.h"
#include "python_module/detail/internal_fault.h"
#include "python_module/detail/py_ref.h"
#include "python_module/detail/text.h"

namespace vossik::py {
namespace {

// An instance: the object header followed by the record it holds. No
// instance dictionary, no weak-reference slot.
template <class Record>
struct ResultObject {
    PyObject_HEAD
    Record record;
};

template <class Record>
const Record& record_of(PyObject* self) {
    return reinterpret_cast<ResultObject<Record>*>(self)->record;
}

// Position of each class in the registration order; also its slot in the
// module state.
template <class Record>
constexpr std::size_t class_index = result_class_count;
template <> constexpr std::size_t class_index<FileRequest> = 0;
template <> constexpr std::size_t class_index<ScanResult> = 1;
template <> constexpr std::size_t class_index<Workspace> = 2;
template <> constexpr std::size_t class_index<Application> = 3;
template <> constexpr std::size_t class_index<Technology> = 4;
template <> constexpr std::size_t class_index<BuildScript> = 5;
template <> constexpr std::size_t class_index<Entrypoint> = 6;
template <> constexpr std::size_t class_index<EnvVar> = 7;
template <> constexpr std::size_t class_index<DependencySet> = 8;
template <> constexpr std::size_t class_index<DeclaredDep> = 9;
template <> constexpr std::size_t class_index<ManifestRef> = 10;
template <> constexpr std::size_t class_index<SourceRef> = 11;
template <> constexpr std::size_t class_index<PythonInfo> = 12;
template <> constexpr std::size_t class_index<NodeInfo> = 13;
template <> constexpr std::size_t class_index<VersionPin> = 14;
template <> constexpr std::size_t class_index<Diagnostic> = 15;
template <> constexpr std::size_t class_index<Evidence> = 16;
template <> constexpr std::size_t class_index<Span> = 17;

constexpr const char* class_names[result_class_count] = {
    "FileRequest", "ScanResult",  "Workspace",     "Application", "Technology", "BuildScript",
    "Entrypoint",  "EnvVar",      "DependencySet", "DeclaredDep", "ManifestRef", "SourceRef",
    "PythonInfo",  "NodeInfo",    "VersionPin",    "Diagnostic",  "Evidence",   "Span",
};

template <class Record>
PyObject* new_instance(const ModuleState& state, Record&& record) {
    static_assert(class_index<Record> < result_class_count, "not a result record");
    static_assert(std::is_nothrow_move_constructible_v<Record>);
    auto* type = reinterpret_cast<PyTypeObject*>(state.classes[class_index<Record>]);
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;  // the record is dropped by the caller's scope
    new (&reinterpret_cast<ResultObject<Record>*>(self)->record) Record(std::move(record));
    return self;
}

template <class Record>
void dealloc_result_object(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<ResultObject<Record>*>(self)->record.~Record();
    type->tp_free(self);
    Py_DECREF(type);  // instances of heap types own a reference to their class
}

// Field values to new Python objects: one overload per field type. The
// templates call each other, so all are declared before any is defined.
template <class T>
PyObject* to_python(const ModuleState& state, const std::optional<T>& value);
template <class T>
PyObject* to_python(const ModuleState& state, const std::vector<T>& items);

PyObject* to_python(const ModuleState&, const std::string& text) { return new_str(text); }
PyObject* to_python(const ModuleState&, bool flag) { return PyBool_FromLong(flag ? 1 : 0); }
PyObject* to_python(const ModuleState&, std::uint32_t number) { return PyLong_FromUnsignedLong(number); }

template <class Record>
    requires(class_index<Record> < result_class_count)
PyObject* to_python(const ModuleState& state, const Record& record) {
    return new_instance(state, Record(record));
}

template <class T>
PyObject* to_python(const ModuleState& state, const std::optional<T>& value) {
    if (!value) Py_RETURN_NONE;
    return to_python(state, *value);
}

template <class T>
PyObject* to_python(const ModuleState& state, const std::vector<T>& items) {
    Ref list(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* item = to_python(state, items[i]);
        if (item == nullptr) return nullptr;  // the list releases what it holds
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

template <class Record, class Field>
Record record_type_of(Field Record::*);

template <auto Member>
PyObject* get_result_attribute(PyObject* self, void*) {
    using Record = decltype(record_type_of(Member));
    const ModuleState& state = defining_module_state(Py_TYPE(self));
    return guarded(state, [&] { return to_python(state, record_of<Record>(self).*Member); });
}

#define VOSSIK_GETTER(Record, field) {#field, &get_result_attribute<&Record::field>, nullptr, nullptr, nullptr}
#define VOSSIK_GETTERS_END {nullptr, nullptr, nullptr, nullptr, nullptr}

PyGetSetDef scan_result_getters[] = {
    VOSSIK_GETTER(ScanResult, schema_version), VOSSIK_GETTER(ScanResult, root),
    VOSSIK_GETTER(ScanResult, upload_root),    VOSSIK_GETTER(ScanResult, scan_origin),
    VOSSIK_GETTER(ScanResult, status),         VOSSIK_GETTER(ScanResult, completeness),
    VOSSIK_GETTER(ScanResult, file_requests),  VOSSIK_GETTER(ScanResult, workspace),
    VOSSIK_GETTER(ScanResult, applications),   VOSSIK_GETTER(ScanResult, diagnostics),
    VOSSIK_GETTERS_END,
};
PyGetSetDef application_getters[] = {
    VOSSIK_GETTER(Application, application_dir), VOSSIK_GETTER(Application, name),
    VOSSIK_GETTER(Application, technologies),    VOSSIK_GETTER(Application, entrypoint),
    VOSSIK_GETTER(Application, dependencies),    VOSSIK_GETTER(Application, build_scripts),
    VOSSIK_GETTER(Application, env_vars),        VOSSIK_GETTER(Application, python),
    VOSSIK_GETTER(Application, node),            VOSSIK_GETTER(Application, evidence),
    VOSSIK_GETTER(Application, diagnostics),     VOSSIK_GETTERS_END,
};
PyGetSetDef technology_getters[] = {
    VOSSIK_GETTER(Technology, name),       VOSSIK_GETTER(Technology, kind),     VOSSIK_GETTER(Technology, role),
    VOSSIK_GETTER(Technology, confidence), VOSSIK_GETTER(Technology, evidence), VOSSIK_GETTERS_END,
};
PyGetSetDef evidence_getters[] = {
    VOSSIK_GETTER(Evidence, kind), VOSSIK_GETTER(Evidence, path), VOSSIK_GETTER(Evidence, span),
    VOSSIK_GETTER(Evidence, detail), VOSSIK_GETTERS_END,
};
PyGetSetDef entrypoint_getters[] = {
    VOSSIK_GETTER(Entrypoint, kind),        VOSSIK_GETTER(Entrypoint, module), VOSSIK_GETTER(Entrypoint, attribute),
    VOSSIK_GETTER(Entrypoint, is_factory),  VOSSIK_GETTER(Entrypoint, import_root),
    VOSSIK_GETTER(Entrypoint, source),      VOSSIK_GETTER(Entrypoint, as_string), VOSSIK_GETTERS_END,
};
PyGetSetDef python_info_getters[] = {
    VOSSIK_GETTER(PythonInfo, requires_python), VOSSIK_GETTER(PythonInfo, version_pins), VOSSIK_GETTERS_END,
};
PyGetSetDef node_info_getters[] = {
    VOSSIK_GETTER(NodeInfo, requires_node), VOSSIK_GETTER(NodeInfo, version_pins), VOSSIK_GETTERS_END,
};
PyGetSetDef version_pin_getters[] = {
    VOSSIK_GETTER(VersionPin, source), VOSSIK_GETTER(VersionPin, value), VOSSIK_GETTERS_END,
};
PyGetSetDef build_script_getters[] = {
    VOSSIK_GETTER(BuildScript, name),
    VOSSIK_GETTER(BuildScript, command),
    VOSSIK_GETTER(BuildScript, package_manager),
    VOSSIK_GETTER(BuildScript, package_manager_version),
    VOSSIK_GETTER(BuildScript, argv),
    VOSSIK_GETTER(BuildScript, source),
    VOSSIK_GETTERS_END,
};
PyGetSetDef declared_dep_getters[] = {
    VOSSIK_GETTER(DeclaredDep, name),    VOSSIK_GETTER(DeclaredDep, raw),   VOSSIK_GETTER(DeclaredDep, specifier),
    VOSSIK_GETTER(DeclaredDep, extras),  VOSSIK_GETTER(DeclaredDep, markers), VOSSIK_GETTER(DeclaredDep, group),
    VOSSIK_GETTER(DeclaredDep, source),  VOSSIK_GETTERS_END,
};
PyGetSetDef dependency_set_getters[] = {
    VOSSIK_GETTER(DependencySet, ecosystem),
    VOSSIK_GETTER(DependencySet, package_manager),
    VOSSIK_GETTER(DependencySet, package_manager_version),
    VOSSIK_GETTER(DependencySet, manifests),
    VOSSIK_GETTER(DependencySet, declared),
    VOSSIK_GETTERS_END,
};
PyGetSetDef manifest_ref_getters[] = {
    VOSSIK_GETTER(ManifestRef, path), VOSSIK_GETTER(ManifestRef, kind), VOSSIK_GETTERS_END,
};
PyGetSetDef source_ref_getters[] = {
    VOSSIK_GETTER(SourceRef, path), VOSSIK_GETTER(SourceRef, span), VOSSIK_GETTERS_END,
};
PyGetSetDef file_request_getters[] = {
    VOSSIK_GETTER(FileRequest, path), VOSSIK_GETTER(FileRequest, reason), VOSSIK_GETTER(FileRequest, priority),
    VOSSIK_GETTERS_END,
};
PyGetSetDef workspace_getters[] = {
    VOSSIK_GETTER(Workspace, kind), VOSSIK_GETTER(Workspace, path), VOSSIK_GETTER(Workspace, virtual_root),
    VOSSIK_GETTER(Workspace, members), VOSSIK_GETTERS_END,
};
PyGetSetDef span_getters[] = {
    VOSSIK_GETTER(Span, start_line), VOSSIK_GETTER(Span, start_col), VOSSIK_GETTER(Span, end_line),
    VOSSIK_GETTER(Span, end_col), VOSSIK_GETTERS_END,
};
PyGetSetDef env_var_getters[] = {
    VOSSIK_GETTER(EnvVar, names),         VOSSIK_GETTER(EnvVar, required),
    VOSSIK_GETTER(EnvVar, case_sensitive), VOSSIK_GETTER(EnvVar, value_kind),
    VOSSIK_GETTER(EnvVar, has_default),   VOSSIK_GETTER(EnvVar, default_is_computed),
    VOSSIK_GETTER(EnvVar, source),        VOSSIK_GETTER(EnvVar, origin_path),
    VOSSIK_GETTER(EnvVar, origin_span),   VOSSIK_GETTER(EnvVar, origin_symbol),
    VOSSIK_GETTER(EnvVar, confidence),    VOSSIK_GETTERS_END,
};
PyGetSetDef diagnostic_getters[] = {
    VOSSIK_GETTER(Diagnostic, code), VOSSIK_GETTER(Diagnostic, severity), VOSSIK_GETTER(Diagnostic, message),
    VOSSIK_GETTER(Diagnostic, path), VOSSIK_GETTER(Diagnostic, span),     VOSSIK_GETTERS_END,
};

#undef VOSSIK_GETTER
#undef VOSSIK_GETTERS_END

PyObject* scan_result_to_json_method(PyObject* self, PyObject*) {
    const ModuleState& state = defining_module_state(Py_TYPE(self));
    return guarded(state, [&] { return new_str(scan_result_to_json(record_of<ScanResult>(self))); });
}

PyObject* scan_result_repr(PyObject* self) {
    const ScanResult& result = record_of<ScanResult>(self);
    return PyUnicode_FromFormat("ScanResult(applications=%zu, diagnostics=%zu)", result.applications.size(),
                                result.diagnostics.size());
}

PyObject* diagnostic_repr(PyObject* self) {
    const ModuleState& state = defining_module_state(Py_TYPE(self));
    return guarded(state, [&] {
        const Diagnostic& diagnostic = record_of<Diagnostic>(self);
        std::string text = "Diagnostic(" + diagnostic.code + " [" + diagnostic.severity + "] " + diagnostic.message;
        if (diagnostic.path) text += " at " + *diagnostic.path;
        text += ")";
        return new_str(text);
    });
}

PyMethodDef scan_result_methods[] = {
    {"to_json", &scan_result_to_json_method, METH_NOARGS,
     "to_json($self)\n--\n\nCanonical JSON: UTF-8, struct-declaration key order, compact."},
    {nullptr, nullptr, 0, nullptr},
};

// Slot lists: each class has its deallocation and getters; ScanResult and
// Diagnostic add their own representation (and ScanResult its method).
template <class Record, PyGetSetDef* Getters>
PyType_Slot plain_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_result_object<Record>)},
    {Py_tp_getset, Getters},
    {0, nullptr},
};
PyType_Slot scan_result_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_result_object<ScanResult>)},
    {Py_tp_getset, scan_result_getters},
    {Py_tp_methods, scan_result_methods},
    {Py_tp_repr, reinterpret_cast<void*>(&scan_result_repr)},
    {0, nullptr},
};
PyType_Slot diagnostic_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_result_object<Diagnostic>)},
    {Py_tp_getset, diagnostic_getters},
    {Py_tp_repr, reinterpret_cast<void*>(&diagnostic_repr)},
    {0, nullptr},
};

// Not instantiable from Python and not a base type. The class objects stay
// open to attribute assignment, like ordinary classes; instances do not.
constexpr unsigned int class_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;

template <class Record>
constexpr PyType_Spec describe_class(const char* name, PyType_Slot* slots) {
    return PyType_Spec{name, static_cast<int>(sizeof(ResultObject<Record>)), 0, class_flags, slots};
}

// Index by registration order. The interpreter reads these and never writes.
PyType_Spec class_descriptions[result_class_count] = {
    describe_class<FileRequest>("builtins.FileRequest", plain_slots<FileRequest, file_request_getters>),
    describe_class<ScanResult>("builtins.ScanResult", scan_result_slots),
    describe_class<Workspace>("builtins.Workspace", plain_slots<Workspace, workspace_getters>),
    describe_class<Application>("builtins.Application", plain_slots<Application, application_getters>),
    describe_class<Technology>("builtins.Technology", plain_slots<Technology, technology_getters>),
    describe_class<BuildScript>("builtins.BuildScript", plain_slots<BuildScript, build_script_getters>),
    describe_class<Entrypoint>("builtins.Entrypoint", plain_slots<Entrypoint, entrypoint_getters>),
    describe_class<EnvVar>("builtins.EnvVar", plain_slots<EnvVar, env_var_getters>),
    describe_class<DependencySet>("builtins.DependencySet", plain_slots<DependencySet, dependency_set_getters>),
    describe_class<DeclaredDep>("builtins.DeclaredDep", plain_slots<DeclaredDep, declared_dep_getters>),
    describe_class<ManifestRef>("builtins.ManifestRef", plain_slots<ManifestRef, manifest_ref_getters>),
    describe_class<SourceRef>("builtins.SourceRef", plain_slots<SourceRef, source_ref_getters>),
    describe_class<PythonInfo>("builtins.PythonInfo", plain_slots<PythonInfo, python_info_getters>),
    describe_class<NodeInfo>("builtins.NodeInfo", plain_slots<NodeInfo, node_info_getters>),
    describe_class<VersionPin>("builtins.VersionPin", plain_slots<VersionPin, version_pin_getters>),
    describe_class<Diagnostic>("builtins.Diagnostic", diagnostic_slots),
    describe_class<Evidence>("builtins.Evidence", plain_slots<Evidence, evidence_getters>),
    describe_class<Span>("builtins.Span", plain_slots<Span, span_getters>),
};

}  // namespace

const char* result_class_name(std::size_t index) { return class_names[index]; }

PyObject* create_result_class(PyObject* module, std::size_t index) {
    return PyType_FromModuleAndSpec(module, &class_descriptions[index], nullptr);
}

PyObject* create_result_object(const ModuleState& state, ScanResult&& record) {
    return new_instance(state, std::move(record));
}

}  // namespace vossik::py
