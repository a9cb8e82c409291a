// The `_vossik` module: its definition, the execution step of multi-phase
// initialisation, and the registration of the two functions and 18 classes.
#include <Python.h>

#include "python_module/detail/entry_functions.h"
#include "python_module/detail/internal_fault.h"
#include "python_module/detail/module_state.h"
#include "python_module/detail/py_ref.h"
#include "python_module/detail/result_classes.h"

// Interpreters that know the export hook get the same module through it.
#if defined(PyMODEXPORT_FUNC) && defined(PyABIInfo_VAR) && defined(Py_mod_name) && defined(Py_mod_doc) && \
    defined(Py_mod_abi) && defined(Py_mod_state_size) && defined(Py_mod_state_traverse) &&                   \
    defined(Py_mod_state_clear) && defined(Py_mod_state_free) && defined(Py_mod_gil)
#define VOSSIK_HAS_EXPORT_HOOK 1
#else
#define VOSSIK_HAS_EXPORT_HOOK 0
#endif

namespace vossik::py {
namespace {

// Appends `name` to the module's `__all__` (made empty when missing), then
// sets the attribute. Takes over the reference to `value`.
int add_name(PyObject* module, const char* name, PyObject* value) {
    // A null `value` means the call that built it failed and its exception is already set, so that
    // failure is passed on unchanged.
    Ref owned(value);
    if (!owned) return -1;
    Ref all(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        // Only a missing attribute starts a fresh list; any other error from the look-up is passed
        // on.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        all = Ref(PyList_New(0));
        // PyModule_AddObjectRef adds its own reference, so `all` still holds one for the append
        // below.
        if (!all || PyModule_AddObjectRef(module, "__all__", all.get()) < 0) return -1;
    }
    Ref text(PyUnicode_FromString(name));
    if (!text || PyList_Append(all.get(), text.get()) < 0) return -1;
    // The module gets its own reference here, and `owned` then drops the one taken over from the
    // caller.
    return PyModule_AddObjectRef(module, name, owned.get());
}

int register_module(PyObject* module) {
    ModuleState& state = module_state(module);
    Ref module_name(PyUnicode_FromString("_vossik"));
    if (!module_name) return -1;
    // Each function is bound with the module as its self, and its `__module__` is set to the
    // `_vossik` string.
    for (PyMethodDef* function : {&scan_method, &analyze_method}) {
        if (add_name(module, function->ml_name, PyCFunction_NewEx(function, module, module_name.get())) < 0) {
            return -1;
        }
    }
    for (std::size_t index = 0; index < result_class_count; ++index) {
        PyObject* type = create_result_class(module, index);
        if (type == nullptr) return -1;
        // The state keeps its own reference, taken before add_name consumes the one from
        // create_result_class. If add_name then fails, the class stays in the state and
        // module_clear releases it.
        state.classes[index] = Py_NewRef(type);
        if (add_name(module, result_class_name(index), type) < 0) return -1;
    }
    // The fault class goes only into the state. It is not added to the module's attributes or to
    // `__all__`.
    state.internal_fault = create_internal_fault_class();
    return state.internal_fault == nullptr ? -1 : 0;
}

int module_exec(PyObject* module) {
    // The exec slot is the only entry into register_module, and module_state reads per-module
    // state that only a module object has.
    if (!PyModule_Check(module)) {
        PyErr_Format(PyExc_TypeError, "expected a module object, not %.200s", Py_TYPE(module)->tp_name);
        return -1;
    }
    return register_module(module);
}

// The state holds the classes, and every class holds its module: the cycle
// is the collector's to break.
int module_traverse(PyObject* module, visitproc visit, void* arg) {
    ModuleState* state = static_cast<ModuleState*>(PyModule_GetState(module));
    // A module whose state has not been allocated holds nothing to visit.
    if (state == nullptr) return 0;
    for (PyObject* type : state->classes) Py_VISIT(type);
    Py_VISIT(state->internal_fault);
    return 0;
}

int module_clear(PyObject* module) {
    ModuleState* state = static_cast<ModuleState*>(PyModule_GetState(module));
    if (state == nullptr) return 0;
    // Py_CLEAR nulls each slot after releasing it, so a second pass finds nothing left to release.
    for (PyObject*& type : state->classes) Py_CLEAR(type);
    Py_CLEAR(state->internal_fault);
    return 0;
}

// The free hook reuses the clear. After an earlier clear, every slot is already null, so nothing
// is released twice.
void module_free(void* module) { module_clear(static_cast<PyObject*>(module)); }

// Only the exec slot does work. The module object and its zero-filled state already exist when it
// runs.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
#if PY_VERSION_HEX >= 0x030D0000
    // The analysis shares nothing between calls and results never change.
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

// The method table is null because the two functions are added at exec time as bound attributes.
// The state size, traverse, clear and free hooks match those in the export slots.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "_vossik",
    "",
    sizeof(ModuleState),
    nullptr,
    module_slots,
    &module_traverse,
    &module_clear,
    &module_free,
};

#if VOSSIK_HAS_EXPORT_HOOK
PyABIInfo_VAR(abi_info);
// The same state size, hooks and exec step as `module_definition`, given as slots. The GIL slot
// needs no version test here because the hook is compiled only where all these slot macros exist.
PyModuleDef_Slot export_slots[] = {
    {Py_mod_name, const_cast<char*>("_vossik")},
    {Py_mod_doc, const_cast<char*>("")},
    {Py_mod_abi, &abi_info},
    {Py_mod_state_size, reinterpret_cast<void*>(sizeof(ModuleState))},
    {Py_mod_state_traverse, reinterpret_cast<void*>(&module_traverse)},
    {Py_mod_state_clear, reinterpret_cast<void*>(&module_clear)},
    {Py_mod_state_free, reinterpret_cast<void*>(&module_free)},
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};
#endif

}  // namespace

}  // namespace vossik::py

// Multi-phase initialisation: this only hands back the definition, and the interpreter then
// creates the module and runs `module_exec`.
PyMODINIT_FUNC PyInit__vossik() { return PyModuleDef_Init(&vossik::py::module_definition); }

#if VOSSIK_HAS_EXPORT_HOOK
PyMODEXPORT_FUNC PyModExport__vossik() { return vossik::py::export_slots; }
#endif
