// The result model: plain records that own their values. Every call of `scan`
// or `analyze` returns one tree of these rooted at a ScanResult.
//
// Each record lists its fields once, in `fields()`, right below its members:
// the JSON writer and the Python classes are generated from that list, so its
// order is the key order of the JSON text and the attribute order in Python.
// A compile-time check at the end of this file keeps each list equal to its
// record's members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "model/field_list.h"
#include "model/shared_text.h"
#include "model/vocabulary.h"

namespace vossik {

// All four coordinates default to zero and are written as bare decimal numbers, so a default Span
// becomes {"start_line":0,"start_col":0,"end_line":0,"end_col":0}.
struct Span {
    std::uint32_t start_line = 0;
    std::uint32_t start_col = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_col = 0;

    // The defaulted comparison checks members in declaration order, and two spans are equal only
    // when all four coordinates match.
    friend bool operator==(const Span&, const Span&) = default;

    // Each Field keeps N - 1 bytes of a literal of N bytes, so "start_line", a char[11], yields a
    // ten-byte name whose terminator still follows it in static storage.
    static constexpr auto fields() {
        return std::tuple{Field{"start_line", &Span::start_line},
                          Field{"start_col", &Span::start_col},
                          Field{"end_line", &Span::end_line},
                          Field{"end_col", &Span::end_col}};
    }
};

// A default Diagnostic writes empty code and message, the spelling of Severity::info for severity,
// and null for both path and span.
struct Diagnostic {
    std::string code;
    Severity severity = Severity::info;
    std::string message;
    // An absent path writes null while a present empty path writes "", so the two cases stay
    // distinct in the text.
    std::optional<std::string> path;
    std::optional<Span> span;

    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;

    static constexpr auto fields() {
        return std::tuple{Field{"code", &Diagnostic::code},
                          Field{"severity", &Diagnostic::severity},
                          Field{"message", &Diagnostic::message},
                          Field{"path", &Diagnostic::path},
                          Field{"span", &Diagnostic::span}};
    }
};

// An application lists again the evidence of its technologies, and a source
// file's marker names its path twice: the texts are shared, not copied.
struct Evidence {
    // kind is written as a JSON string through its spelling. Both SharedText members go through
    // write_json_string on their view, the same escaping a std::string gets.
    EvidenceKind kind = EvidenceKind::marker_file;
    SharedText path;
    std::optional<Span> span;
    SharedText detail;

    friend bool operator==(const Evidence&, const Evidence&) = default;

    static constexpr auto fields() {
        return std::tuple{Field{"kind", &Evidence::kind},
                          Field{"path", &Evidence::path},
                          Field{"span", &Evidence::span},
                          Field{"detail", &Evidence::detail}};
    }
};

// evidence is written as a JSON array of Evidence objects in vector order, or as [] when the
// vector is empty.
struct Technology {
    std::string name;
    TechnologyKind kind = TechnologyKind::framework;
    TechnologyRole role = TechnologyRole::supporting;
    Confidence confidence = Confidence::high;
    std::vector<Evidence> evidence;

    static constexpr auto fields() {
        return std::tuple{Field{"name", &Technology::name},
                          Field{"kind", &Technology::kind},
                          Field{"role", &Technology::role},
                          Field{"confidence", &Technology::confidence},
                          Field{"evidence", &Technology::evidence}};
    }
};

// All seven fields are always written: the three strings as JSON strings even when empty,
// is_factory as true or false, and kind and source as their spellings.
struct Entrypoint {
    EntrypointKind kind = EntrypointKind::asgi;
    std::string module;
    std::string attribute;
    bool is_factory = false;
    std::string import_root;
    EntrypointSource source = EntrypointSource::inferred;
    std::string as_string;

    static constexpr auto fields() {
        return std::tuple{Field{"kind", &Entrypoint::kind},
                          Field{"module", &Entrypoint::module},
                          Field{"attribute", &Entrypoint::attribute},
                          Field{"is_factory", &Entrypoint::is_factory},
                          Field{"import_root", &Entrypoint::import_root},
                          Field{"source", &Entrypoint::source},
                          Field{"as_string", &Entrypoint::as_string}};
    }
};

// A pair of owned strings. PythonInfo and NodeInfo each hold a list of these, written as an array
// of objects with source before value.
struct VersionPin {
    std::string source;
    std::string value;

    friend bool operator==(const VersionPin&, const VersionPin&) = default;

    static constexpr auto fields() {
        return std::tuple{Field{"source", &VersionPin::source},
                          Field{"value", &VersionPin::value}};
    }
};

// requires_python writes null when absent and version_pins writes [] when empty, so both keys
// appear in every PythonInfo object.
struct PythonInfo {
    std::optional<std::string> requires_python;
    std::vector<VersionPin> version_pins;

    static constexpr auto fields() {
        return std::tuple{Field{"requires_python", &PythonInfo::requires_python},
                          Field{"version_pins", &PythonInfo::version_pins}};
    }
};

struct NodeInfo {
    std::optional<std::string> requires_node;
    std::vector<VersionPin> version_pins;

    static constexpr auto fields() {
        return std::tuple{Field{"requires_node", &NodeInfo::requires_node},
                          Field{"version_pins", &NodeInfo::version_pins}};
    }
};

// Written as a nested object inside BuildScript and DeclaredDep; with an empty span it gives
// {"path":"a.toml","span":null}.
struct SourceRef {
    SharedText path;
    std::optional<Span> span;

    friend bool operator==(const SourceRef&, const SourceRef&) = default;

    static constexpr auto fields() {
        return std::tuple{Field{"path", &SourceRef::path},
                          Field{"span", &SourceRef::span}};
    }
};

// package_manager and package_manager_version are optional independently, so either may be null
// while the other holds a value. source is always written as a nested object.
struct BuildScript {
    std::string name;
    std::string command;
    std::optional<PackageManager> package_manager;
    std::optional<std::string> package_manager_version;
    // Three states reach the JSON: null when absent, [] when present but empty, and an array of
    // strings otherwise.
    std::optional<std::vector<std::string>> argv;
    SourceRef source;

    static constexpr auto fields() {
        return std::tuple{Field{"name", &BuildScript::name},
                          Field{"command", &BuildScript::command},
                          Field{"package_manager", &BuildScript::package_manager},
                          Field{"package_manager_version", &BuildScript::package_manager_version},
                          Field{"argv", &BuildScript::argv},
                          Field{"source", &BuildScript::source}};
    }
};

// A package.json lists the same manifest path and group for every
// declaration, and a name is part of its raw text: the texts are shared.
struct DeclaredDep {
    // name, raw, specifier and group are shared texts, while extras and markers are owned. Every
    // one is written as a JSON string or an array of them, so which kind holds a text does not
    // change the output.
    SharedText name;
    SharedText raw;
    SharedText specifier;
    std::vector<std::string> extras;
    std::optional<std::string> markers;
    SharedText group;
    SourceRef source;

    static constexpr auto fields() {
        return std::tuple{Field{"name", &DeclaredDep::name},
                          Field{"raw", &DeclaredDep::raw},
                          Field{"specifier", &DeclaredDep::specifier},
                          Field{"extras", &DeclaredDep::extras},
                          Field{"markers", &DeclaredDep::markers},
                          Field{"group", &DeclaredDep::group},
                          Field{"source", &DeclaredDep::source}};
    }
};

// Written as {"path":...,"kind":...}. A default ManifestRef has an empty path and the spelling of
// ManifestKind::pyproject.
struct ManifestRef {
    SharedText path;
    ManifestKind kind = ManifestKind::pyproject;

    friend bool operator==(const ManifestRef&, const ManifestRef&) = default;

    static constexpr auto fields() {
        return std::tuple{Field{"path", &ManifestRef::path},
                          Field{"kind", &ManifestRef::kind}};
    }
};

// Both lists are written as arrays of nested objects in vector order, with manifests before
// declared as the field list orders them.
struct DependencySet {
    Ecosystem ecosystem = Ecosystem::python;
    std::optional<PackageManager> package_manager;
    std::optional<std::string> package_manager_version;
    std::vector<ManifestRef> manifests;
    std::vector<DeclaredDep> declared;

    static constexpr auto fields() {
        return std::tuple{Field{"ecosystem", &DependencySet::ecosystem},
                          Field{"package_manager", &DependencySet::package_manager},
                          Field{"package_manager_version", &DependencySet::package_manager_version},
                          Field{"manifests", &DependencySet::manifests},
                          Field{"declared", &DependencySet::declared}};
    }
};

// names is a list and origin_span is the only optional. A default EnvVar therefore writes [] for
// names, false for each flag, "" for each string and null for origin_span.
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
    // Unlike Technology::confidence, this is a std::string, so it is written as given rather than
    // through a vocabulary spelling.
    std::string confidence;

    static constexpr auto fields() {
        return std::tuple{Field{"names", &EnvVar::names},
                          Field{"required", &EnvVar::required},
                          Field{"case_sensitive", &EnvVar::case_sensitive},
                          Field{"value_kind", &EnvVar::value_kind},
                          Field{"has_default", &EnvVar::has_default},
                          Field{"default_is_computed", &EnvVar::default_is_computed},
                          Field{"source", &EnvVar::source},
                          Field{"origin_path", &EnvVar::origin_path},
                          Field{"origin_span", &EnvVar::origin_span},
                          Field{"origin_symbol", &EnvVar::origin_symbol},
                          Field{"confidence", &EnvVar::confidence}};
    }
};

// Technologies, dependency sets, build scripts, env vars, evidence and diagnostics are each
// written as an array. name, entrypoint, python and node write null when absent.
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

    static constexpr auto fields() {
        return std::tuple{Field{"application_dir", &Application::application_dir},
                          Field{"name", &Application::name},
                          Field{"technologies", &Application::technologies},
                          Field{"entrypoint", &Application::entrypoint},
                          Field{"dependencies", &Application::dependencies},
                          Field{"build_scripts", &Application::build_scripts},
                          Field{"env_vars", &Application::env_vars},
                          Field{"python", &Application::python},
                          Field{"node", &Application::node},
                          Field{"evidence", &Application::evidence},
                          Field{"diagnostics", &Application::diagnostics}};
    }
};

// priority is written as a bare decimal number, so the default 0 appears as 0 and not as a string.
struct FileRequest {
    std::string path;
    FileRequestReason reason = FileRequestReason::application_manifest;
    std::uint32_t priority = 0;

    friend bool operator==(const FileRequest&, const FileRequest&) = default;

    static constexpr auto fields() {
        return std::tuple{Field{"path", &FileRequest::path},
                          Field{"reason", &FileRequest::reason},
                          Field{"priority", &FileRequest::priority}};
    }
};

// path defaults to ".", so a default Workspace writes "." there rather than an empty string.
// members is written as an array of strings.
struct Workspace {
    WorkspaceKind kind = WorkspaceKind::uv;
    std::string path = ".";
    bool virtual_root = false;
    std::vector<std::string> members;

    static constexpr auto fields() {
        return std::tuple{Field{"kind", &Workspace::kind},
                          Field{"path", &Workspace::path},
                          Field{"virtual_root", &Workspace::virtual_root},
                          Field{"members", &Workspace::members}};
    }
};

// The root of every tree: scan_result_to_json writes this record, and every other record reaches
// the text through its vectors and optionals.
struct ScanResult {
    // Defaults to 3 and is the first key, so the text of a default ScanResult begins
    // {"schema_version":3,"root":".".
    std::uint32_t schema_version = 3;
    std::string root = ".";
    std::string upload_root = ".";
    std::string scan_origin = ".";
    // status and completeness both default to their complete values and are written as their
    // spellings in JSON strings.
    ScanStatus status = ScanStatus::complete;
    Completeness completeness = Completeness::complete;
    std::vector<FileRequest> file_requests;
    std::optional<Workspace> workspace;
    std::vector<Application> applications;
    std::vector<Diagnostic> diagnostics;

    static constexpr auto fields() {
        return std::tuple{Field{"schema_version", &ScanResult::schema_version},
                          Field{"root", &ScanResult::root},
                          Field{"upload_root", &ScanResult::upload_root},
                          Field{"scan_origin", &ScanResult::scan_origin},
                          Field{"status", &ScanResult::status},
                          Field{"completeness", &ScanResult::completeness},
                          Field{"file_requests", &ScanResult::file_requests},
                          Field{"workspace", &ScanResult::workspace},
                          Field{"applications", &ScanResult::applications},
                          Field{"diagnostics", &ScanResult::diagnostics}};
    }
};

// Every record type of the result model.
using ResultRecords = std::tuple<ScanResult, Application, Technology, Evidence, Entrypoint, PythonInfo, NodeInfo,
                                 VersionPin, BuildScript, DeclaredDep, DependencySet, ManifestRef, SourceRef,
                                 FileRequest, Workspace, Span, EnvVar, Diagnostic>;

// Checks each type in ResultRecords: the record must accept aggregate initialisation from exactly
// field_count values and no more, and its listed members must sit at rising addresses. Span
// accepts four values but not five, and start_line through end_col lie in that order, so it
// passes; listing end_col before start_col would fail. A record left out of ResultRecords is not
// checked.
static_assert([]<class... Records>(std::type_identity<std::tuple<Records...>>) {
    return (lists_every_member_in_order<Records>() && ...);
}(std::type_identity<ResultRecords>{}), "a record's fields() must name each of its members once, in declaration order");

}  // namespace vossik
