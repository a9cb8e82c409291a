// The FastAPI application object of one application directory, found
// without running anything: which module-level object a module offers
// (resolution), where to look for that module (discovery), and the check of
// an entrypoint value that the caller or pyproject.toml names (validation).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ecosystems/python/frameworks/fastapi/module_facts.h"
#include "model/records.h"

namespace vossik {

struct FileSet;

// How an entrypoint was obtained; it decides the entrypoint's source, VX111
// and part of the confidence.
enum class EntrypointOrigin {
    hint,                 // the caller's entrypoint value, validated
    tool_fastapi,         // pyproject.toml [tool.fastapi] entrypoint, validated
    conventional_file,    // the first conventional entry file
    discovery_candidate,  // found statically, but not where a runner looks first
};

struct ResolvedEntrypoint {
    std::string module;       // dotted, such as "app.main"
    std::string attribute;    // the module-level name
    std::string import_root;  // the directory `module` imports from; "." for the root
    bool is_factory = false;
    EntrypointOrigin origin = EntrypointOrigin::conventional_file;
    std::vector<Evidence> evidence;  // the choice first, then runner-ups
    std::vector<Diagnostic> diagnostics;
};

struct FastapiDiscovery {
    std::vector<Diagnostic> diagnostics;  // VX200 of every analysed file, in analysis order
    std::vector<Evidence> evidence;       // the "filename-convention" evidence, when raised
    std::optional<ResolvedEntrypoint> entrypoint;
    // Some analysed file used APIRouter and no entrypoint was found.
    bool router_usage = false;
};

// The application object (or, failing that, factory) of the module at
// `path`, whose facts are given; `relative_path` is the same path relative
// to `app_dir`. Nothing when the module offers neither. `origin` is
// conventional_file or discovery_candidate.
[[nodiscard]] std::optional<ResolvedEntrypoint> resolve_fastapi_app_objects(
    std::string_view app_dir, FileSet& files, std::string_view path, std::string_view relative_path,
    const ModuleFacts& facts, EntrypointOrigin origin);

// Looks for the application object of `app_dir` ("" or "." for the root):
// the first conventional entry file, then the entry modules of the packages
// directly in it and in its "src", then the caller's script-pattern matches.
[[nodiscard]] FastapiDiscovery discover_fastapi_entrypoint(FileSet& files, std::string_view app_dir);

// Marks wanted the four module files that validating `value` may read, so
// that in inventory mode a listed file without content is asked for.
void request_entrypoint_module_files(FileSet& files, std::string_view app_dir, std::string_view value);

// The entrypoint that `value` ("module.path:attribute") names in `app_dir`,
// or the diagnostics that say why it names none (VX503; VX200 then VX504).
// `source` is the hint or the `[tool.fastapi]` entrypoint.
using EntrypointValidation = std::variant<ResolvedEntrypoint, std::vector<Diagnostic>>;
[[nodiscard]] EntrypointValidation validate_fastapi_entrypoint(FileSet& files, std::string_view app_dir,
                                                               std::string_view value, EntrypointSource source);

}  // namespace vossik
