/*
 * Matches a vectorcall's arguments to the parameter slots of a FunctionDescription, then converts
 * the bound objects to C++ values. bind_arguments only sorts borrowed references into the caller's
 * span. Each to_* converter returns false with a Python exception set, and the caller can then
 * annotate that exception with note_parameter. discard_ordinary_error decides where a check may
 * swap a failed lookup for its own message: only exceptions deriving from Exception are replaced,
 * while KeyboardInterrupt or SystemExit pass through untouched.
 */
#include "python_module/detail/argument_binding.h"

#include <string_view>
#include <utility>

#include "python_module/detail/py_ref.h"
#include "python_module/detail/text.h"

namespace vossik::py {

// Precondition: `bound` holds at least parameters.size() slots, all nullptr on entry, because a
// non-null slot is read as already given. Example with scan (positional 1): scan('/a', '/b') gives
// nargs 2 > 1 and raises "scan() takes at most 1 positional argument (2 given)".
bool bind_arguments(const FunctionDescription& function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> bound) {
    const auto positional_given = static_cast<std::size_t>(nargs);
    if (positional_given > function.positional) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %zu positional argument%s (%zd given)", function.name,
                     function.positional, function.positional == 1 ? "" : "s", nargs);
        return false;
    }
    for (std::size_t i = 0; i < positional_given; ++i) bound[i] = args[i];
    // In a vectorcall the keyword values follow the positional ones in `args`, in kwnames order,
    // so keyword k's value is args[nargs + k].
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        // parameters.size() serves as the not-found marker; the search is linear and takes the
        // first equal name.
        std::size_t match = function.parameters.size();
        for (std::size_t i = 0; i < function.parameters.size(); ++i) {
            if (PyUnicode_CompareWithASCIIString(keyword, function.parameters[i]) == 0) {
                match = i;
                break;
            }
        }
        if (match == function.parameters.size()) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function.name, keyword);
            return false;
        }
        // A non-null slot was filled by position or by an earlier keyword, e.g. scan('/a',
        // root='/b').
        if (bound[match] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function.name,
                         function.parameters[match]);
            return false;
        }
        bound[match] = args[nargs + k];
    }
    // Only the first `required` slots are checked; later ones may stay nullptr, which means
    // omitted.
    for (std::size_t i = 0; i < function.required; ++i) {
        if (bound[i] == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function.name,
                         function.parameters[i]);
            return false;
        }
    }
    return true;
}

namespace {

// Calls exception.add_note(note); if building the note or the call fails, that error is cleared so
// the original exception stays pending.
void add_note(PyObject* exception, const char* parameter) {
    Ref note(PyUnicode_FromFormat("while processing '%s'", parameter));
    Ref added(note ? PyObject_CallMethod(exception, "add_note", "O", note.get()) : nullptr);
    // Failing to annotate must not replace the caller-facing exception.
    if (!added) PyErr_Clear();
}

}  // namespace

bool discard_ordinary_error() {
    // Also returns true when nothing is pending, as there is then nothing to protect.
    if (PyErr_Occurred() != nullptr && !PyErr_ExceptionMatches(PyExc_Exception)) return false;
    PyErr_Clear();
    return true;
}

void note_parameter(const char* parameter) {
    // When nothing is pending, or the pending exception is not an Exception (e.g.
    // KeyboardInterrupt), the state is left exactly as it is.
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return;
#if PY_VERSION_HEX >= 0x030C0000
    // The pending exception is taken out, annotated and put back; PyErr_SetRaisedException takes
    // back the reference.
    PyObject* exception = PyErr_GetRaisedException();
    if (exception != nullptr) add_note(exception, parameter);
    PyErr_SetRaisedException(exception);
#else
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // The fetched value may not yet be an instance, so it is normalised before add_note is called
    // on it; the traceback is attached so the restored instance carries it.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value != nullptr) {
        if (traceback != nullptr) PyException_SetTraceback(value, traceback);
        add_note(value, parameter);
    }
    PyErr_Restore(type, value, traceback);
#endif
}

void raise_str_for_list() { PyErr_SetString(PyExc_TypeError, "expected a sequence of str, not a single str"); }

void raise_wrong_type(const char* expected, PyObject* object) {
    // %.200s caps the type name at 200 bytes.
    PyErr_Format(PyExc_TypeError, "expected %s, not %.200s", expected, Py_TYPE(object)->tp_name);
}

bool to_path_text(PyObject* object, std::string& out) {
    // PyOS_FSPath accepts str, bytes or os.PathLike; a bytes result is refused just below, e.g.
    // b'/srv' gives "expected str or a path-like object that gives str, not bytes".
    Ref path(PyOS_FSPath(object));
    if (!path) return false;
    if (!PyUnicode_Check(path.get())) {
        raise_wrong_type("str or a path-like object that gives str", path.get());
        return false;
    }
    // The platform's own encoding of file names, so that a name read from the
    // file system (undecodable bytes as surrogates) gets its bytes back.
    Ref encoded(PyUnicode_EncodeFSDefault(path.get()));
    if (!encoded) return false;
    const std::string_view bytes(PyBytes_AS_STRING(encoded.get()),
                                 static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
    // The system cuts a file name at its first NUL: "/srv/a\0b" would scan
    // "/srv/a" while the result claims the other root.
    if (bytes.find('\0') != std::string_view::npos) {
        PyErr_SetString(PyExc_ValueError, "embedded null byte");
        return false;
    }
    // `out` is written only on success, so a failure leaves it as it was.
    out.assign(bytes);
    return true;
}

bool to_optional_text(PyObject* object, std::optional<std::string>& out) {
    if (object == Py_None) {
        out.reset();
        return true;
    }
    if (!PyUnicode_Check(object)) {
        raise_wrong_type("str or None", object);
        return false;
    }
    out = str_utf8(object);
    return out.has_value();
}

bool to_u64(PyObject* object, std::uint64_t& out) {
    // PyNumber_Index takes int and objects with __index__, so 3.0 raises TypeError instead of
    // being truncated.
    Ref index(PyNumber_Index(object));
    if (!index) return false;
    const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
    // 2**64 - 1 converts to the same value as the error marker, so PyErr_Occurred tells them
    // apart; a negative or larger integer raises OverflowError here.
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    out = value;
    return true;
}

bool to_optional_u64(PyObject* object, std::optional<std::uint64_t>& out) {
    if (object == Py_None) {
        out.reset();
        return true;
    }
    std::uint64_t value = 0;
    if (!to_u64(object, value)) return false;
    out = value;
    return true;
}

namespace {

bool ascii_equal(PyObject* text, const char* ascii) {
    return text != nullptr && PyUnicode_Check(text) && PyUnicode_CompareWithASCIIString(text, ascii) == 0;
}

// numpy's scalar booleans are not bool subclasses; they are recognised by the
// module and name of their type, so numpy itself is never imported.
bool is_numpy_bool(PyObject* object) {
    auto* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
    Ref module(PyObject_GetAttrString(type, "__module__"));
    // If the __module__ lookup fails, __name__ is never looked up and `name` stays empty. A
    // non-Exception error stays pending after the discard, for to_flag to notice.
    Ref name(module ? PyObject_GetAttrString(type, "__name__") : nullptr);
    if (!name) {
        discard_ordinary_error();
        return false;
    }
    return ascii_equal(module.get(), "numpy") && (ascii_equal(name.get(), "bool_") || ascii_equal(name.get(), "bool"));
}

}  // namespace

bool to_flag(PyObject* object, bool& out) {
    // PyBool_Check accepts only True and False, as bool has no subclasses, so 1 or 0 is refused.
    if (PyBool_Check(object)) {
        out = object == Py_True;
        return true;
    }
    if (is_numpy_bool(object)) {
        const int truth = PyObject_IsTrue(object);
        if (truth < 0) return false;
        out = truth == 1;
        return true;
    }
    if (PyErr_Occurred()) return false;  // interrupted while the type was looked at
    raise_wrong_type("bool", object);
    return false;
}

bool to_text_list(PyObject* object, std::vector<std::string>& out) {
    // Items go into a local vector so that a failure part way leaves `out` unchanged.
    std::vector<std::string> texts;
    const bool converted = for_each_sequence_item(object, "a sequence of str", [&](PyObject* item) {
        if (!PyUnicode_Check(item)) {
            raise_wrong_type("str", item);
            return false;
        }
        std::optional<std::string> text = str_utf8(item);
        if (text) texts.push_back(std::move(*text));
        return text.has_value();
    });
    if (converted) out = std::move(texts);
    return converted;
}

bool to_optional_text_list(PyObject* object, std::vector<std::string>& out) {
    if (object == Py_None) {
        // None gives an empty list, which the caller cannot tell apart from [].
        out.clear();
        return true;
    }
    return to_text_list(object, out);
}

bool to_optional_hints(PyObject* object, std::optional<HintMap>& out) {
    if (object == Py_None) {
        out.reset();
        return true;
    }
    if (!PyDict_Check(object)) {
        raise_wrong_type("dict or None", object);
        return false;
    }
    // The dict's own entries (an overridden items() is not consulted), taken
    // as a snapshot so that code run by the values cannot pull them away.
    Ref items(PyDict_Items(object));
    if (!items) return false;
    HintMap hints;
    // PyDict_Items returns a new list of (key, value) tuples, so the unchecked GET_ macros are
    // used on it.
    const Py_ssize_t count = PyList_GET_SIZE(items.get());
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* pair = PyList_GET_ITEM(items.get(), i);
        PyObject* key = PyTuple_GET_ITEM(pair, 0);
        if (!PyUnicode_Check(key)) {
            raise_wrong_type("str", key);
            return false;
        }
        std::optional<std::string> name = str_utf8(key);
        if (!name) return false;
        std::vector<std::string> values;
        // Each value may be any non-str sequence; its own conversion error, e.g. for a str value,
        // is kept.
        if (!to_text_list(PyTuple_GET_ITEM(pair, 1), values)) return false;
        hints.insert_or_assign(std::move(*name), std::move(values));
    }
    out = std::move(hints);
    return true;
}

}  // namespace vossik::py
