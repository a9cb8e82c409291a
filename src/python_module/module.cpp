#include <Python.h>

namespace {

PyModuleDef_Slot module_slots[] = {{0, nullptr}};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_vossik", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__vossik() { return PyModuleDef_Init(&module_def); }
