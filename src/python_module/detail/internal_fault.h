// The wall between C++ exceptions and the interpreter. Nothing thrown by the
// analysis or by a record copy may unwind into CPython: an allocation failure
// in a getter becomes MemoryError, anything else becomes the module's own
// internal-fault exception (derived from BaseException, so that a caller's
// `except Exception` does not swallow a broken invariant).
#pragma once

#include <Python.h>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <cstddef>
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

// A thread that asks for the interpreter lock while the interpreter is
// finalising is ended by CPython with pthread_exit, which unwinds the thread's
// stack as a "forced unwind". That unwind must pass through every frame up to
// the thread's start: a noexcept frame on the way terminates the process, and
// a catch-all handler must rethrow it.
// The forced unwind carries no C++ object, so the handler's reference is bound
// to null: functions holding the handler are exempt from the null-reference
// check of sanitised builds (VOSSIK_CATCHES_THREAD_EXIT; GCC only honours the
// whole undefined-behaviour group there).
#if defined(__GLIBCXX__)
#define VOSSIK_LET_THREAD_EXIT_PASS \
    catch (abi::__forced_unwind&) { throw; }
#if defined(__clang__)
#define VOSSIK_CATCHES_THREAD_EXIT __attribute__((no_sanitize("null")))
#else
#define VOSSIK_CATCHES_THREAD_EXIT __attribute__((no_sanitize_undefined))
#endif
#else
#define VOSSIK_LET_THREAD_EXIT_PASS
#define VOSSIK_CATCHES_THREAD_EXIT
#endif

// Runs `body` (which returns a new reference or nullptr with an exception set)
// with the interpreter lock held, turning a C++ exception into a Python one.
// Not noexcept: only a thread exit may leave it.
template <class Body>
VOSSIK_CATCHES_THREAD_EXIT PyObject* guarded(const ModuleState& state, Body&& body) {
    try {
        return std::forward<Body>(body)();
    }
    VOSSIK_LET_THREAD_EXIT_PASS
    catch (...) {
        set_exception_from_current(state);
        return nullptr;
    }
}

// What ended a core: nothing, an allocation failure, or a fault whose text is
// kept as a bounded copy (the exception object is gone once the catch block
// ends, and copying into a std::string could throw again).
struct CoreFault {
    enum class Kind { none, out_of_memory, internal } kind = Kind::none;
    char text[256] = {};

    void set_internal(const char* what) noexcept {
        kind = Kind::internal;
        std::size_t length = 0;
        while (what[length] != '\0' && length + 1 < sizeof text) {
            text[length] = what[length];
            ++length;
        }
        text[length] = '\0';
    }
};

// Raises the Python exception for `fault`; the lock is held.
void raise_core_fault(const ModuleState& state, const CoreFault& fault) noexcept;

// Runs `core` with the interpreter lock released and takes the lock back
// before anything else happens, also when `core` throws. Returns its value,
// or nullopt with MemoryError or the internal-fault exception set. No C++
// exception of the core reaches the interpreter; the only thing that may
// leave is the thread exit of a finalising interpreter, raised while the
// lock is taken back (see VOSSIK_LET_THREAD_EXIT_PASS), which therefore
// happens outside every try block.
template <class Core>
VOSSIK_CATCHES_THREAD_EXIT auto run_unlocked(const ModuleState& state, Core&& core) -> std::optional<decltype(core())> {
    std::optional<decltype(core())> value;
    CoreFault fault;
    PyThreadState* thread = PyEval_SaveThread();
    try {
        value.emplace(std::forward<Core>(core)());
    }
    VOSSIK_LET_THREAD_EXIT_PASS
    catch (const std::bad_alloc&) {
        fault.kind = CoreFault::Kind::out_of_memory;
    } catch (const std::exception& error) {
        fault.set_internal(error.what());
    } catch (...) {
        fault.set_internal("unknown internal fault");
    }
    PyEval_RestoreThread(thread);
    if (fault.kind != CoreFault::Kind::none) {
        raise_core_fault(state, fault);
        return std::nullopt;
    }
    return value;
}

}  // namespace vossik::py
