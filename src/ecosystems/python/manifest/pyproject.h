// The typed records of a pyproject.toml: only the keys that the analysis
// reads; everything else in the document is checked for validity and
// dropped.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/manifest/toml_value.h"

namespace vossik {

struct ProjectTable {
    std::optional<std::string> name;
    std::optional<std::vector<std::string>> dependencies;
    // Extra name to requirement texts, in bytewise order of the names.
    std::optional<std::map<std::string, std::vector<std::string>>> optional_dependencies;
    std::optional<std::string> requires_python;
};

struct UvWorkspace {
    std::optional<std::vector<std::string>> members;
    std::optional<std::vector<std::string>> exclude;
};

struct UvTable {
    std::optional<UvWorkspace> workspace;
    std::optional<std::vector<std::string>> dev_dependencies;
    std::optional<TomlTable> sources;
    std::optional<TomlValue> default_groups;
};

struct FastapiTable {
    std::optional<std::string> entrypoint;  // "module.path:attribute"
};

struct ToolTable {
    std::optional<UvTable> uv;
    std::optional<TomlTable> poetry;
    std::optional<TomlValue> pdm;
    std::optional<FastapiTable> fastapi;
};

struct BuildSystem {
    std::optional<std::string> build_backend;
};

struct PyProject {
    std::optional<ProjectTable> project;
    std::optional<TomlTable> dependency_groups;
    std::optional<ToolTable> tool;
    std::optional<BuildSystem> build_system;
};

// Either the record or the five-line error text (ending with a line feed)
// that locates the first problem in the document.
struct PyProjectResult {
    std::optional<PyProject> pyproject;
    std::string error;

    bool ok() const { return pyproject.has_value(); }
};

[[nodiscard]] PyProjectResult parse_pyproject(std::string_view text);

}  // namespace vossik
