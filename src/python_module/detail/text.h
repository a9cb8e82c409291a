// Texts between the records (UTF-8 bytes) and Python str objects.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

namespace vossik::py {

// A new str. Bytes that are not UTF-8 (only a scan root given with undecodable
// bytes can carry them) come back as the surrogates they were made from.
PyObject* new_str(std::string_view text);

// The UTF-8 bytes of a str object; nullopt with an exception set when it
// holds lone surrogates.
std::optional<std::string> str_utf8(PyObject* str);

}  // namespace vossik::py
