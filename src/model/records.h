// The result model: plain records that own their values. Every call of `scan`
// or `analyze` returns one tree of these rooted at a ScanResult; field order
// here is the attribute order in Python and the key order of the JSON text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vossik {

struct Span {
    std::uint32_t start_line = 0;
    std::uint32_t start_col = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_col = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

struct Diagnostic {
    std::string code;
    std::string severity;
    std::string message;
    std::optional<std::string> path;
    std::optional<Span> span;

    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

struct Evidence {
    std::string kind;
    std::string path;
    std::optional<Span> span;
    std::string detail;

    friend bool operator==(const Evidence&, const Evidence&) = default;
};

struct Technology {
    std::string name;
    std::string kind;
    std::string role;
    std::string confidence;
    std::vector<Evidence> evidence;
};

struct Entrypoint {
    std::string kind;
    std::string module;
    std::string attribute;
    bool is_factory = false;
    std::string import_root;
    std::string source;
    std::string as_string;
};

struct VersionPin {
    std::string source;
    std::string value;

    friend bool operator==(const VersionPin&, const VersionPin&) = default;
};

struct PythonInfo {
    std::optional<std::string> requires_python;
    std::vector<VersionPin> version_pins;
};

struct NodeInfo {
    std::optional<std::string> requires_node;
    std::vector<VersionPin> version_pins;
};

struct SourceRef {
    std::string path;
    std::optional<Span> span;

    friend bool operator==(const SourceRef&, const SourceRef&) = default;
};

struct BuildScript {
    std::string name;
    std::string command;
    std::optional<std::string> package_manager;
    std::optional<std::string> package_manager_version;
    std::optional<std::vector<std::string>> argv;
    SourceRef source;
};

struct DeclaredDep {
    std::string name;
    std::string raw;
    std::string specifier;
    std::vector<std::string> extras;
    std::optional<std::string> markers;
    std::string group;
    SourceRef source;
};

struct ManifestRef {
    std::string path;
    std::string kind;

    friend bool operator==(const ManifestRef&, const ManifestRef&) = default;
};

struct DependencySet {
    std::string ecosystem;
    std::optional<std::string> package_manager;
    std::optional<std::string> package_manager_version;
    std::vector<ManifestRef> manifests;
    std::vector<DeclaredDep> declared;
};

struct EnvVar {
    std::vector<std::string> names;
    bool required = false;
    bool case_sensitive = false;
    std::string value_kind;
    bool has_default = false;
    bool default_is_computed = false;
    std::string source;
    std::string origin_path;
    std::optional<Span> origin_span;
    std::string origin_symbol;
    std::string confidence;
};

struct Application {
    std::string application_dir;
    std::optional<std::string> name;
    std::vector<Technology> technologies;
    std::optional<Entrypoint> entrypoint;
    std::vector<DependencySet> dependencies;
    std::vector<BuildScript> build_scripts;
    std::vector<EnvVar> env_vars;
    std::optional<PythonInfo> python;
    std::optional<NodeInfo> node;
    std::vector<Evidence> evidence;
    std::vector<Diagnostic> diagnostics;
};

struct FileRequest {
    std::string path;
    std::string reason;
    std::uint32_t priority = 0;

    friend bool operator==(const FileRequest&, const FileRequest&) = default;
};

struct Workspace {
    std::string kind;
    std::string path = ".";
    bool virtual_root = false;
    std::vector<std::string> members;
};

struct ScanResult {
    std::uint32_t schema_version = 3;
    std::string root = ".";
    std::string upload_root = ".";
    std::string scan_origin = ".";
    std::string status = "complete";
    std::string completeness = "complete";
    std::vector<FileRequest> file_requests;
    std::optional<Workspace> workspace;
    std::vector<Application> applications;
    std::vector<Diagnostic> diagnostics;
};

}  // namespace vossik
