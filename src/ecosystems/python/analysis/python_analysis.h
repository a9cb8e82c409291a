// Python applications: where they may live in the repository, which
// manifests each has, and the analysis of one candidate directory (declared
// dependencies, package manager, framework detectors, version pins against
// requires-python). Everything is read through the FileSet; nothing here
// fails: problems become diagnostics of the record or are skipped.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/python_app.h"
#include "ecosystems/python/sources/dependency_sources.h"
#include "fileset/file_set.h"

namespace vossik {

// One candidate directory (empty for the root) and the entrypoint hint that
// it receives, if any.
struct PythonCandidate {
    std::string directory;
    std::optional<std::string> entrypoint_hint;

    friend bool operator==(const PythonCandidate&, const PythonCandidate&) = default;
};

// One record per candidate directory, in bytewise order of the directories.
// `application_dir` is already resolved into the inventory's path space
// (empty for the root); `entrypoint` is the caller's hint, passed on as is.
[[nodiscard]] std::vector<PythonAppRecord> discover_python_applications(
    FileSet& files, const std::optional<std::string>& application_dir, std::string_view scan_origin,
    const std::optional<std::string>& entrypoint);

// The candidate directories with their hints, in bytewise order: every
// pyproject.toml directory; every requirements.txt, Pipfile or setup.py
// directory that no pyproject.toml directory covers; the root alone when
// there is none of these but some Python file.
[[nodiscard]] std::vector<PythonCandidate> find_python_candidates(
    const FileSet& files, const std::optional<std::string>& application_dir, std::string_view scan_origin,
    const std::optional<std::string>& entrypoint);

// The per-directory analysis of each candidate, in candidate order, with one
// declaration budget for all of them.
[[nodiscard]] std::vector<PythonAppRecord> analyze_python_candidates(FileSet& files,
                                                                    const std::vector<PythonCandidate>& candidates);

// The manifests of one directory. Python scripts directly in it are read to
// find inline script metadata; nothing else is read.
[[nodiscard]] PythonManifestScan collect_python_manifests(FileSet& files, std::string_view directory);

// The findings for one directory ("" or "." for the root), with the Django,
// FastAPI and Flask detectors.
[[nodiscard]] PythonAppRecord analyze_python_directory(FileSet& files, std::string_view directory,
                                                      const std::optional<std::string>& entrypoint_hint);

// The same with the detectors given, run in the order given, and the
// declaration budget of the whole run.
using PythonDetector = FrameworkDetection (*)(const PythonDetectorContext&);
[[nodiscard]] PythonAppRecord analyze_python_directory_with(FileSet& files, std::string_view directory,
                                                           const std::optional<std::string>& entrypoint_hint,
                                                           std::span<const PythonDetector> detectors,
                                                           DeclarationBudget& budget);

// Appends the detection to the record: its framework name (when present) to
// the technology names, its findings, evidence and diagnostics to the lists.
void merge_framework_detection(PythonAppRecord& accumulator, FrameworkDetection detection);

// The framework names (django, fastapi, fastapi-slim, flask) that stand as
// requirement texts between quotes of setup.py, sorted, each once. The file
// is never run; quotes pair up naively.
[[nodiscard]] std::vector<std::string> scan_setup_py_framework_names(std::string_view text);

}  // namespace vossik
