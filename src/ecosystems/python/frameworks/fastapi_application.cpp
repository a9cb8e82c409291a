/*
 * Produces the FastAPI detection for one directory. It collects declarations of either
 * distribution, decides whether one is on the install path, and records declaration and setup.py
 * evidence and any off-path diagnostics. It then looks for an entrypoint: the caller's hint, then
 * pyproject's [tool.fastapi] entrypoint, then static discovery, each tried only when the earlier
 * ones gave none. A resolved entrypoint becomes one finding with graded confidence; without one, a
 * declared framework still gets a finding with a dependency-without-app diagnostic. In inventory
 * mode, module files are requested before validation, and script discovery is enabled once FastAPI
 * is declared.
 */
#include <array>
#include <utility>
#include <variant>

#include "diagnostics/diagnostics.h"
#include "ecosystems/python/frameworks/fastapi/entrypoint/entrypoint.h"
#include "ecosystems/python/frameworks/frameworks.h"
#include "fileset/file_set.h"

namespace vossik {
namespace {

constexpr std::string_view kFastapi = "fastapi";
// Both distributions provide the framework; diagnostics name it "fastapi".
constexpr std::array<std::string_view, 2> kFastapiPackages{"fastapi", "fastapi-slim"};

// All "fastapi" declarations come first, then all "fastapi-slim" ones. As
// find_declared_dependencies requires, `declared` must be sorted by name.
std::vector<DeclaredDep> fastapi_declarations(const std::vector<DeclaredDep>& declared) {
    std::vector<DeclaredDep> found;
    for (const std::string_view package : kFastapiPackages) {
        for (const DeclaredDep& dep : find_declared_dependencies(declared, package)) found.push_back(dep);
    }
    return found;
}

std::optional<std::string> tool_fastapi_entrypoint(const std::optional<PyProject>& pyproject) {
    if (!pyproject || !pyproject->tool || !pyproject->tool->fastapi) return std::nullopt;
    return pyproject->tool->fastapi->entrypoint;
}

// An explicit value: its module files are asked for first, so that in
// inventory mode a listed file without content comes in a later call.
std::optional<ResolvedEntrypoint> validated(const PythonDetectorContext& context, const std::string& value,
                                            EntrypointSource source, std::vector<Diagnostic>& diagnostics) {
    request_entrypoint_module_files(context.file_set, context.directory, value);
    EntrypointValidation validation = validate_fastapi_entrypoint(context.file_set, context.directory, value, source);
    // Success returns the entrypoint and adds nothing to `diagnostics`. Failure appends its
    // diagnostics, so a rejected hint is still reported when a later source succeeds.
    if (auto* resolved = std::get_if<ResolvedEntrypoint>(&validation)) return std::move(*resolved);
    for (Diagnostic& diagnostic : std::get<std::vector<Diagnostic>>(validation)) {
        diagnostics.push_back(std::move(diagnostic));
    }
    return std::nullopt;
}

// Conventional files and discovery candidates both count as inferred.
EntrypointSource entrypoint_source(EntrypointOrigin origin) {
    switch (origin) {
        case EntrypointOrigin::hint: return EntrypointSource::hint;
        case EntrypointOrigin::tool_fastapi: return EntrypointSource::tool_fastapi;
        case EntrypointOrigin::conventional_file:
        case EntrypointOrigin::discovery_candidate: break;
    }
    return EntrypointSource::inferred;
}

Entrypoint entrypoint_of(const ResolvedEntrypoint& resolved) {
    Entrypoint entrypoint;
    entrypoint.kind = EntrypointKind::asgi;
    entrypoint.module = resolved.module;
    entrypoint.attribute = resolved.attribute;
    entrypoint.is_factory = resolved.is_factory;
    entrypoint.import_root = resolved.import_root;
    entrypoint.source = entrypoint_source(resolved.origin);
    // The module and attribute are joined back with a colon, as in "app.main:app".
    entrypoint.as_string = resolved.module + ":" + resolved.attribute;
    return entrypoint;
}

// The confidence of a finding with an entrypoint: found away from the first
// conventional file, and a factory instead of an object, each weaken it.
Confidence grade_fastapi_confidence(const ResolvedEntrypoint& resolved, bool declared, bool installable) {
    // With declared and installable: a discovered factory has two weak signals and is low; a
    // discovered object or a hinted factory has one and is medium; a hinted object has none and is
    // high. A conventional file is not a weak signal.
    const int weak_signals =
        (resolved.origin == EntrypointOrigin::discovery_candidate ? 1 : 0) + (resolved.is_factory ? 1 : 0);
    if (!declared || weak_signals == 2) return Confidence::low;
    if (weak_signals == 1) return installable ? Confidence::medium : Confidence::low;
    return installable ? Confidence::high : Confidence::medium;
}

}  // namespace

bool runtime_dependency_groups(std::span<const DeclaredDep> declarations,
                               std::optional<PackageManager> package_manager) {
    // One qualifying declaration is enough; an empty list gives false.
    for (const DeclaredDep& dep : declarations) {
        if (dep.group == "project") return true;
        // uv installs its default "dev" group with the project.
        if (package_manager == PackageManager::uv && (dep.group == "dev" || dep.group == "group:dev")) return true;
    }
    return false;
}

FrameworkDetection analyze_fastapi_application(const PythonDetectorContext& context) {
    FrameworkDetection detection;
    const std::vector<DeclaredDep> declarations = fastapi_declarations(context.declared);
    // Even when nothing is declared, the search below still runs outside inventory mode.
    const bool declared = !declarations.empty();
    const bool installable = runtime_dependency_groups(declarations, context.package_manager);
    if (declared) detection.framework = std::string(kFastapi);

    for (const DeclaredDep& dep : declarations) detection.evidence.push_back(evidence_from_declared_dep(dep));
    if (context.setup_py_path) {
        for (Evidence& evidence : marker_file_evidence(context.setup_py_frameworks, *context.setup_py_path,
                                                       kFastapiPackages)) {
            detection.evidence.push_back(std::move(evidence));
        }
    }
    // One off-path diagnostic for each declaration, followed by one summary saying no installable
    // source exists.
    if (declared && !installable) {
        for (const DeclaredDep& dep : declarations) {
            detection.diagnostics.push_back(
                dependency_off_install_path_diagnostic(context.display_dir, kFastapi, dep.group));
        }
        detection.diagnostics.push_back(no_installable_source_diagnostic(context.display_dir, kFastapi));
    }

    const bool inventory_mode = context.file_set.mode == FileSetMode::inventory;
    if (declared && inventory_mode) file_set_enable_script_discovery(context.file_set);
    const std::optional<std::string> configured = tool_fastapi_entrypoint(context.pyproject);
    // Without a declaration or an explicit value, an inventory is not searched
    // for sources: the caller would be asked for files that lead nowhere.
    if (!declared && inventory_mode && !context.entrypoint_hint && !configured) return detection;

    std::optional<ResolvedEntrypoint> resolved;
    if (context.entrypoint_hint) resolved = validated(context, *context.entrypoint_hint, EntrypointSource::hint, detection.diagnostics);
    if (!resolved && configured) resolved = validated(context, *configured, EntrypointSource::tool_fastapi, detection.diagnostics);
    // Only discovery reports router use; an explicitly validated entrypoint leaves the flag false.
    bool router_usage = false;
    if (!resolved) {
        FastapiDiscovery discovery = discover_fastapi_entrypoint(context.file_set, context.directory);
        for (Diagnostic& diagnostic : discovery.diagnostics) detection.diagnostics.push_back(std::move(diagnostic));
        for (Evidence& evidence : discovery.evidence) detection.evidence.push_back(std::move(evidence));
        resolved = std::move(discovery.entrypoint);
        router_usage = discovery.router_usage;
    }

    if (!resolved) {
        if (declared) {
            FrameworkFinding finding;
            finding.technology = std::string(kFastapi);
            // Without an entrypoint, the declaration alone gives medium confidence when
            // installable, else low.
            finding.confidence = installable ? Confidence::medium : Confidence::low;
            finding.diagnostics.push_back(dependency_without_app_diagnostic(context.display_dir, kFastapi));
            detection.findings.push_back(std::move(finding));
        }
        // VX104 is emitted whether or not FastAPI is declared, once routers are seen and no
        // application is found.
        if (router_usage) detection.diagnostics.push_back(catalogue_literal_diagnostic(kVX104, context.display_dir));
        return detection;
    }

    FrameworkFinding finding;
    finding.technology = std::string(kFastapi);
    finding.confidence = grade_fastapi_confidence(*resolved, declared, installable);
    finding.entrypoint = entrypoint_of(*resolved);
    // Evidence and diagnostics are moved out only after entrypoint_of has copied the other fields.
    finding.evidence = std::move(resolved->evidence);
    finding.diagnostics = std::move(resolved->diagnostics);
    detection.findings.push_back(std::move(finding));
    return detection;
}

}  // namespace vossik
