// The Django, Flask and FastAPI detectors and the two lookups that every
// framework detector shares: all declarations of one package, and the
// evidence that a string scan of setup.py gives. Nothing is imported or
// executed: Django's manage.py is read as text, FastAPI's sources are parsed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/python_app.h"
#include "model/records.h"

namespace vossik {

// The three framework detectors, run in this order by the per-directory
// analysis: Django, FastAPI, Flask.
//
// `detect_django` and `detect_flask` each report their framework when a
// declaration names it (Django also when manage.py sets
// DJANGO_SETTINGS_MODULE), add setup.py mentions as evidence, and return no
// findings and no diagnostics.
FrameworkDetection detect_django(const PythonDetectorContext& context);
FrameworkDetection detect_flask(const PythonDetectorContext& context);

// Reports FastAPI when a declaration names it and finds the application
// object: the caller's hint, else pyproject.toml's [tool.fastapi]
// entrypoint, else static discovery; its one finding carries the entrypoint
// and a graded confidence.
FrameworkDetection analyze_fastapi_application(const PythonDetectorContext& context);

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

// Whether one of the FastAPI declarations is on the evident install path:
// a "project" dependency, or uv's default "dev" group under uv.
[[nodiscard]] bool runtime_dependency_groups(std::span<const DeclaredDep> declarations,
                                             std::optional<PackageManager> package_manager);

}  // namespace vossik
