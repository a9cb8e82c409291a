// The wall between C++ exceptions and the interpreter. Nothing thrown by the
// analysis or by a record copy may unwind into CPython: an allocation failure
// in a getter becomes MemoryError, anything else becomes the module's own
// internal-fault exception (derived from BaseException, so that a caller's
// `except Exception` does not swallow a broken invariant).
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "python_module/detail/module_state.h"

namespace vossik::py {

// Creates the internal-fault exception class for one module (new reference).
PyObject* create_internal_fault_class();

// Sets the internal-fault exception with `what` as its text (any earlier
// exception is replaced). Never allocates on the C++ side.
void set_internal_fault(const ModuleState& state, const char* what) noexcept;

// Sets the exception that stands for the C++ exception being handled; call
// only from inside a catch block.
void set_exception_from_current(const ModuleState& state) noexcept;

// Runs `body` (which returns a new reference or nullptr with an exception set)
// with the interpreter lock held, turning a C++ exception into a Python one.
template <class Body>
PyObject* guarded(const ModuleState& state, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        set_exception_from_current(state);
        return nullptr;
    }
}

// Runs `core` with the interpreter lock released and takes the lock back
// before anything else happens, also when `core` throws. Returns its value,
// or nullopt with the internal-fault exception set.
template <class Core>
auto run_unlocked(const ModuleState& state, Core&& core) noexcept -> std::optional<decltype(core())> {
    std::optional<decltype(core())> value;
    // A bounded copy of the fault's text: the exception object is gone once
    // the catch block ends, and copying into a std::string could throw again.
    char fault[256] = {};
    bool failed = false;
    PyThreadState* thread = PyEval_SaveThread();
    try {
        value.emplace(std::forward<Core>(core)());
    } catch (const std::exception& error) {
        failed = true;
        const char* what = error.what();
        std::size_t length = 0;
        while (what[length] != '\0' && length + 1 < sizeof fault) {
            fault[length] = what[length];
            ++length;
        }
    } catch (...) {
        failed = true;
        static constexpr char unknown[] = "unknown internal fault";
        static_assert(sizeof unknown <= sizeof fault);
        for (std::size_t i = 0; i < sizeof unknown; ++i) fault[i] = unknown[i];
    }
    PyEval_RestoreThread(thread);
    if (failed) {
        set_internal_fault(state, fault);
        return std::nullopt;
    }
    return value;
}

}  // namespace vossik::py
