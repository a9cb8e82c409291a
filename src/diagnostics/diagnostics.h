// The one vocabulary of diagnostics: every Diagnostic record is made by the two
// builders below, with the code, severity and message template that the
// catalogue gives its code. Detectors decide when a code is raised and with
// which values; they never write a diagnostic text of their own.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace vossik {

// One catalogue line. In `message_template`, "{}" takes the next value in
// order and "{0}" the first value again; a template without placeholders is
// the code's fixed text.
struct CatalogueEntry {
    std::string_view code;
    Severity severity;
    std::string_view message_template;
};

// 1xx applications and frameworks
inline constexpr CatalogueEntry kVX100{"VX100", Severity::info,
    "no recognizable application manifest found in scan root"};
inline constexpr CatalogueEntry kVX101{"VX101", Severity::warning,
    "multiple primary technologies detected in one application: {}"};
inline constexpr CatalogueEntry kVX102{"VX102", Severity::info,
    "project manifests found, but no supported application was detected"};
inline constexpr CatalogueEntry kVX103{"VX103", Severity::error,
    "{} dependency declared but no app object found"};
inline constexpr CatalogueEntry kVX104{"VX104", Severity::info,
    "APIRouter usage found but no FastAPI app (router-only)"};
inline constexpr CatalogueEntry kVX111{"VX111", Severity::info,
    "entrypoint {} is resolvable statically but not discoverable by runtime conventions; "
    "suggest adding `[tool.fastapi] entrypoint = \"{0}\"` to pyproject.toml"};
inline constexpr CatalogueEntry kVX112{"VX112", Severity::warning,
    "factory-only entrypoint `{}`: convention-based runners (fastapi run) call instances, "
    "not factories"};
// 2xx manifests and source syntax
inline constexpr CatalogueEntry kVX200{"VX200", Severity::error, "Python syntax error: {}"};
inline constexpr CatalogueEntry kVX201{"VX201", Severity::error,
    "pyproject.toml is not valid TOML: {}"};
inline constexpr CatalogueEntry kVX202{"VX202", Severity::warning,
    "pyproject.toml has no [project] table (and is not a workspace root)"};
inline constexpr CatalogueEntry kVX203{"VX203", Severity::warning,
    "Node manifest or workspace metadata could not be parsed: {}"};
// 3xx dependencies and package managers
inline constexpr CatalogueEntry kVX300{"VX300", Severity::warning,
    "both pyproject.toml and requirements.txt declare dependencies at the same root"};
inline constexpr CatalogueEntry kVX301{"VX301", Severity::warning,
    "{} is declared only in `{}`, which is not on the evident install path"};
inline constexpr CatalogueEntry kVX306{"VX306", Severity::info,
    "non-uv package manager detected ({})"};
inline constexpr CatalogueEntry kVX307{"VX307", Severity::error,
    "no installable dependency source for this application: {} is declared only in sources "
    "standard installers do not read"};
inline constexpr CatalogueEntry kVX308{"VX308", Severity::warning,
    "Node package manager is ambiguous: {}"};
// 4xx workspaces
inline constexpr CatalogueEntry kVX400{"VX400", Severity::error,
    "workspace member `{}` is missing a pyproject.toml"};
inline constexpr CatalogueEntry kVX401{"VX401", Severity::error,
    "nested workspace: member declares its own [tool.uv.workspace]"};
inline constexpr CatalogueEntry kVX402{"VX402", Severity::warning,
    "workspace members glob `{}` matched nothing"};
// 5xx application_dir and entrypoint
inline constexpr CatalogueEntry kVX500{"VX500", Severity::error,
    "application_dir `{}` does not exist"};
inline constexpr CatalogueEntry kVX501{"VX501", Severity::error,
    "application_dir `{}` escapes the scan root"};
inline constexpr CatalogueEntry kVX502{"VX502", Severity::error,
    "application_dir `{}` is not a detected application"};
inline constexpr CatalogueEntry kVX503{"VX503", Severity::error,
    "entrypoint module `{}` not found under any computed import root"};
inline constexpr CatalogueEntry kVX504{"VX504", Severity::error,
    "entrypoint attribute in `{}` not found at module level"};
inline constexpr CatalogueEntry kVX505{"VX505", Severity::warning,
    "entrypoint attribute `{}` exists but does not look like an app object"};
// 7xx version pins
inline constexpr CatalogueEntry kVX700{"VX700", Severity::warning,
    "contradictory Python version pins: {}"};
// 8xx file system and budgets
inline constexpr CatalogueEntry kVX800{"VX800", Severity::error, "scan root is unavailable: {}"};
inline constexpr CatalogueEntry kVX801{"VX801", Severity::warning,
    "filesystem entry was omitted: {}"};
inline constexpr CatalogueEntry kVX802{"VX802", Severity::warning,
    "scan budget exceeded (max_files={}); result is partial"};

// Every code, in code order.
inline constexpr std::array<CatalogueEntry, 29> kDiagnosticCatalogue{
    kVX100, kVX101, kVX102, kVX103, kVX104, kVX111, kVX112, kVX200, kVX201, kVX202,
    kVX203, kVX300, kVX301, kVX306, kVX307, kVX308, kVX400, kVX401, kVX402, kVX500,
    kVX501, kVX502, kVX503, kVX504, kVX505, kVX700, kVX800, kVX801, kVX802,
};

// The catalogue line of `code`, or nullptr for a code that is not in it.
const CatalogueEntry* find_catalogue_entry(std::string_view code);

// Fills a catalogue template: "{}" takes the next value, "{0}" the first one
// again. A placeholder without a value becomes empty text; values left over
// are ignored.
std::string fill_diagnostic_template(std::string_view message_template,
                                     const std::vector<std::string_view>& values);

// The two builders, the only places where a Diagnostic is made.
Diagnostic make_diagnostic(std::string_view code, Severity severity,
                           std::string message, std::optional<std::string> path = std::nullopt,
                           std::optional<Span> span = std::nullopt);
Diagnostic make_literal_diagnostic(std::string_view code, Severity severity,
                                   std::string_view message,
                                   std::optional<std::string> path = std::nullopt,
                                   std::optional<Span> span = std::nullopt);

// A diagnostic of one catalogue entry, with the entry's code and severity:
// its template filled with `values`, or (literal) its text as it stands. Every
// named constructor below goes through here.
Diagnostic catalogue_diagnostic(const CatalogueEntry& entry, const std::vector<std::string_view>& values,
                                std::optional<std::string> path = std::nullopt,
                                std::optional<Span> span = std::nullopt);
Diagnostic catalogue_literal_diagnostic(const CatalogueEntry& entry, std::optional<std::string> path = std::nullopt);

// Named constructors: each sets `path` and fills its code's template. The two
// list-taking ones join the names with ", " in the order given.
Diagnostic multiple_primary_technologies_diagnostic(std::string_view path,
                                                    const std::vector<std::string>& names);
Diagnostic dependency_without_app_diagnostic(std::string_view path, std::string_view package);
Diagnostic entrypoint_not_discoverable_diagnostic(std::string_view path,
                                                  std::string_view entrypoint);
Diagnostic factory_only_entrypoint_diagnostic(std::string_view path, std::string_view attribute);
Diagnostic python_syntax_error_diagnostic(std::string_view path, std::string_view parser_message,
                                          const Span& span);
Diagnostic node_metadata_unparsable_diagnostic(std::string_view path,
                                               std::string_view problem_message);
Diagnostic dependency_off_install_path_diagnostic(std::string_view path, std::string_view package,
                                                  std::string_view group);
Diagnostic no_installable_source_diagnostic(std::string_view path, std::string_view package);
Diagnostic ambiguous_node_package_manager_diagnostic(std::string_view path,
                                                     const std::vector<std::string>& names);
Diagnostic workspace_member_missing_pyproject_diagnostic(std::string_view path,
                                                         std::string_view member_dir);
Diagnostic workspace_glob_unmatched_diagnostic(std::string_view path, std::string_view glob);
Diagnostic entrypoint_not_app_object_diagnostic(std::string_view path,
                                                std::string_view attribute);
Diagnostic scan_root_unavailable_diagnostic(std::string_view path,
                                            std::string_view problem_message);
Diagnostic entry_omitted_diagnostic(std::string_view path, std::string_view problem_message);

// The common order: (path, span start line, span start column, code, message),
// texts bytewise; an absent path sorts as empty text, an absent span as 0:0.
// Severity and span ends are not compared. Use with a stable sort.
bool diagnostic_order_less(const Diagnostic& a, const Diagnostic& b);

// Removes, in place, every diagnostic equal to the last kept one before it
// (same code, message, path presence and value, span presence and start),
// keeping the first of each run.
void dedup_diagnostics(std::vector<Diagnostic>& diagnostics);

// Stable sort in the common order, then de-duplication: what every list of
// diagnostics goes through before it is handed on.
void sort_and_dedup_diagnostics(std::vector<Diagnostic>& diagnostics);

}  // namespace vossik
