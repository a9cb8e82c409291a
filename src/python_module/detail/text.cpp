/*
 * Converts text between UTF-8 byte strings and Python str objects, mapping undecodable bytes
 * through surrogateescape on the way into Python.
 */
#include "python_module/detail/text.h"

namespace vossik::py {

PyObject* new_str(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
}

std::optional<std::string> str_utf8(PyObject* str) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(str, &size);
    if (data == nullptr) return std::nullopt;
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace vossik::py
