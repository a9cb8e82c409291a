// Argument binding for the module's functions: matching a vectorcall's
// arguments to a function description, and the conversions that run while
// binding. A conversion failure keeps its own exception; the caller names the
// parameter with `note_parameter`.
#pragma once

#include <Python.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "python_module/detail/py_ref.h"

namespace vossik::py {

struct FunctionDescription {
    const char* name;
    std::span<const char* const> parameters;  // positional-or-keyword first, then keyword-only
    std::size_t positional;                   // how many may be given by position
    std::size_t required;                     // the first `required` parameters must be given
};

// Fills `bound` (one borrowed reference per parameter, nullptr when omitted)
// or raises TypeError for a missing, unknown, repeated or surplus argument.
bool bind_arguments(const FunctionDescription& function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> bound);

// Adds the note "while processing '<parameter>'" to the pending exception,
// unless it is one that must pass unchanged (see `discard_ordinary_error`).
void note_parameter(const char* parameter);

// Clears the pending exception so that a check can raise its own message in
// its place, and returns true; or, when the pending exception is not an
// Exception (KeyboardInterrupt, SystemExit, GeneratorExit, ...), leaves it
// to reach the caller unchanged and returns false. A check replaces a failed
// lookup or conversion, never a caller's interruption or exit.
bool discard_ordinary_error();

// Each returns false with an exception set when `object` cannot be converted.
// `object` is never nullptr: omitted parameters keep their defaults.
bool to_path_text(PyObject* object, std::string& out);                          // str or os.PathLike -> str
bool to_optional_text(PyObject* object, std::optional<std::string>& out);       // str or None
bool to_optional_u64(PyObject* object, std::optional<std::uint64_t>& out);      // integer or None
bool to_u64(PyObject* object, std::uint64_t& out);                              // integer
bool to_flag(PyObject* object, bool& out);                                      // bool or numpy scalar bool
bool to_text_list(PyObject* object, std::vector<std::string>& out);             // sequence of str, not a str
bool to_optional_text_list(PyObject* object, std::vector<std::string>& out);    // the same, or None (empty)

using HintMap = std::map<std::string, std::vector<std::string>>;
// None, or a dict of str -> sequence of str, read through the dict itself.
bool to_optional_hints(PyObject* object, std::optional<HintMap>& out);

// The same refusal wherever a str is given in place of a list.
void raise_str_for_list();

// The binding layer's refusal of a value of the wrong type.
void raise_wrong_type(const char* expected, PyObject* object);

// Calls `each(item)` (borrowed; it returns false with an exception set to
// stop) for every item of a sequence that is not a str; `expected` names
// what was wanted when `object` is no sequence at all.
template <class Each>
bool for_each_sequence_item(PyObject* object, const char* expected, Each&& each) {
    if (PyUnicode_Check(object)) {
        raise_str_for_list();
        return false;
    }
    if (!PySequence_Check(object)) {
        raise_wrong_type(expected, object);
        return false;
    }
    const Py_ssize_t size = PySequence_Size(object);
    if (size < 0) return false;
    for (Py_ssize_t i = 0; i < size; ++i) {
        Ref item(PySequence_GetItem(object, i));
        if (!item || !each(item.get())) return false;
    }
    return true;
}

}  // namespace vossik::py
