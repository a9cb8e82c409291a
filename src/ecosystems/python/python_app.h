// The records that pass through the Python side of the analysis: what the
// discovery finds in one candidate directory (its manifests), what every
// framework detector receives and returns, and the finished findings of one
// directory that the pipeline and the application assembly read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/manifest/pyproject.h"
#include "fileset/file_set.h"
#include "model/records.h"

namespace vossik {

// The manifests of one candidate directory. Only paths: nothing here says
// whether a file could be read.
struct PythonManifestScan {
    std::vector<ManifestRef> manifests;           // sorted by path
    std::vector<std::string> requirement_files;   // sorted bytewise
    std::vector<std::string> inline_scripts;      // in inventory path order
    std::optional<std::string> pyproject_path;    // when pyproject.toml is listed
};

// One detailed finding with the application object, when one was found.
struct FrameworkFinding {
    std::string technology;
    Confidence confidence = Confidence::high;
    std::vector<Evidence> evidence;
    std::vector<Diagnostic> diagnostics;
    std::optional<Entrypoint> entrypoint;
};

// What one framework detector returns; `framework` is absent when the
// framework was not detected.
struct FrameworkDetection {
    std::optional<std::string> framework;
    std::vector<FrameworkFinding> findings;
    std::vector<Evidence> evidence;
    std::vector<Diagnostic> diagnostics;
};

// What every detector receives. Detectors change none of these fields; the
// file set only keeps its own request bookkeeping as they read through it.
struct PythonDetectorContext {
    std::optional<std::string> setup_py_path;     // when setup.py was read
    std::vector<std::string> setup_py_frameworks; // sorted, unique
    FileSet& file_set;
    std::string directory;    // empty for the root
    std::string display_dir;  // "." for the root
    std::vector<DeclaredDep> declared;  // sorted by (name, source path)
    std::optional<PackageManager> package_manager;  // absent when no manifest tells
    std::optional<PyProject> pyproject; // when pyproject.toml parsed
    std::optional<std::string> entrypoint_hint;
};

// The findings for one candidate directory.
struct PythonAppRecord {
    std::string application_dir = ".";
    std::vector<std::string> technology_names;  // sorted bytewise
    std::vector<FrameworkFinding> findings;     // in detector order
    std::vector<Evidence> evidence;             // sorted by (path, kind)
    std::vector<Diagnostic> diagnostics;        // common order, de-duplicated
    PythonInfo python;
    std::optional<std::string> name;
    DependencySet dependencies;
    std::vector<EnvVar> env_vars;  // always empty
    // False only for a uv workspace root without a [project] table.
    bool is_application = true;
};

// Evidence of kind "dependency-declared" for one declaration: its source
// path, no span, and the raw text with its group as detail.
Evidence evidence_from_declared_dep(const DeclaredDep& dep);

// Whether `path` lies in `dir`. "." is the root, and the root contains only
// itself here.
bool path_within_dir(std::string_view path, std::string_view dir);

}  // namespace vossik
