/*
 * Turns C++ failures into Python exceptions for one module: creates the internal-fault class and
 * sets it from a text, from the C++ exception being handled, or from a fault recorded while the
 * lock was released.
 */
#include "python_module/detail/internal_fault.h"

#include <cstring>

#include "python_module/detail/py_ref.h"

namespace vossik::py {

PyObject* create_internal_fault_class() {
    return PyErr_NewExceptionWithDoc("_vossik.InternalFault",
                                     "A broken invariant inside the analysis; never caused by the caller's input.",
                                     PyExc_BaseException, nullptr);
}

void set_internal_fault(const ModuleState& state, const char* what) noexcept {
    // A message cut at a fixed length may end inside a UTF-8 sequence.
    Ref message(PyUnicode_DecodeUTF8(what, static_cast<Py_ssize_t>(std::strlen(what)), "replace"));
    if (!message) return;  // MemoryError is already set
    PyErr_SetObject(state.internal_fault, message.get());
}

void set_exception_from_current(const ModuleState& state) noexcept {
    try {
        // Rethrows the exception being handled so the clauses below can sort it; bad_alloc is
        // listed before std::exception because it derives from it.
        throw;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        set_internal_fault(state, error.what());
    } catch (...) {
        set_internal_fault(state, "unknown internal fault");
    }
}

void raise_core_fault(const ModuleState& state, const CoreFault& fault) noexcept {
    // Any kind other than out_of_memory raises the internal fault with the kept text.
    if (fault.kind == CoreFault::Kind::out_of_memory) {
        PyErr_NoMemory();
    } else {
        set_internal_fault(state, fault.text);
    }
}

}  // namespace vossik::py
