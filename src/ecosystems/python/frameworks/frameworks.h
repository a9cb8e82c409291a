// The Django and Flask detectors and the two lookups that every framework
// detector shares: all declarations of one package, and the evidence that a
// string scan of setup.py gives. Nothing is imported or executed; the only
// file read here is Django's manage.py.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/python_app.h"
#include "model/records.h"

namespace vossik {

// `detect_django` and `detect_flask` are declared with the other detectors
// in python_app.h: each reports its framework when a declaration names it
// (Django also when manage.py sets DJANGO_SETTINGS_MODULE), adds setup.py
// mentions as evidence, and returns no findings and no diagnostics.

// Every declaration named exactly `name` (already normalised), from every
// source, in list order. `declared` must be sorted by name, bytewise, so that
// one package's declarations form one run; the run may be empty.
[[nodiscard]] std::span<const DeclaredDep> find_declared_dependencies(std::span<const DeclaredDep> declared,
                                                                      std::string_view name);

// One "marker-file" evidence at `setup_py_path` for each setup.py framework
// name that is one of `names`, in the order of `setup_py_frameworks`. Call it
// only when setup.py was read.
[[nodiscard]] std::vector<Evidence> marker_file_evidence(const std::vector<std::string>& setup_py_frameworks,
                                                         const std::string& setup_py_path,
                                                         std::span<const std::string_view> names);

}  // namespace vossik
