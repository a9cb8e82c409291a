/*
 * Builds one PythonAppRecord for one candidate directory. Dependencies from pyproject.toml,
 * requirements files, inline script metadata and Pipfile are gathered into one list, all charged
 * to the caller's DeclarationBudget; its cuts become diagnostics and are cleared. A package
 * manager is then chosen, and the detectors run over a context that takes ownership of the
 * declarations and the parsed pyproject, with their results merged into the record. Python version
 * checks follow, and the record is filled from the context.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/repo_path.h"
#include "diagnostics/diagnostics.h"
#include "ecosystems/python/analysis/python_analysis.h"
#include "ecosystems/python/sources/dependency_sources.h"
#include "pep440/pep440.h"
#include "pipeline/version_files/version_files.h"

namespace vossik {
namespace {

// What the pyproject.toml of the directory gave: the record when it parsed,
// and the diagnostics about the file itself.
struct PyprojectReading {
    // Kept even when VX202 is reported, so a file without [project] still gives dependencies, a
    // manager and a name.
    std::optional<PyProject> pyproject;
    std::vector<Diagnostic> diagnostics;
};

PyprojectReading read_pyproject(FileSet& files, const std::string& path) {
    PyprojectReading reading;
    const std::optional<std::string> text = file_set_read(files, path);
    if (!text) {
        // A pending request means the content comes in a later call.
        if (!file_set_is_requested(files, path)) {
            // The byte limit named in the message is the file set's own limit in inventory mode,
            // and kMaxDiskFileBytes otherwise.
            const std::uint64_t cap = files.mode == FileSetMode::inventory ? files.max_file_bytes : kMaxDiskFileBytes;
            reading.diagnostics.push_back(entry_omitted_diagnostic(
                path, "pyproject.toml is unreadable, non-UTF-8, or exceeds the " + std::to_string(cap) +
                          "-byte parse cap"));
        }
        return reading;
    }
    PyProjectResult parsed = parse_pyproject(*text);
    if (!parsed.ok()) {
        // On a parse error the record stays empty, so no pyproject dependencies are collected and
        // detectors see no pyproject.
        reading.diagnostics.push_back(catalogue_diagnostic(kVX201, {parsed.error}, path));
        return reading;
    }
    const PyProject& pyproject = *parsed.pyproject;
    const bool workspace_root = pyproject.tool && pyproject.tool->uv && pyproject.tool->uv->workspace;
    // VX202: the file has neither a [project] table nor a uv workspace table.
    if (!pyproject.project && !workspace_root) reading.diagnostics.push_back(catalogue_literal_diagnostic(kVX202, path));
    reading.pyproject = std::move(parsed.pyproject);
    return reading;
}

// The backend prefix test covers names such as `poetry.core.masonry.api`, with or without a
// [tool.poetry] table.
bool is_poetry(const PyProject& pyproject) {
    if (pyproject.tool && pyproject.tool->poetry) return true;
    return pyproject.build_system && pyproject.build_system->build_backend &&
           pyproject.build_system->build_backend->starts_with("poetry");
}

bool is_pdm(const PyProject& pyproject) {
    if (pyproject.tool && pyproject.tool->pdm) return true;
    return pyproject.build_system && pyproject.build_system->build_backend &&
           pyproject.build_system->build_backend->starts_with("pdm");
}

bool has_manifest_kind(const PythonManifestScan& scan, ManifestKind kind) {
    return std::any_of(scan.manifests.begin(), scan.manifests.end(),
                       [&](const ManifestRef& manifest) { return manifest.kind == kind; });
}

// Nothing when no manifest tells.
std::optional<PackageManager> choose_package_manager(const std::optional<PyProject>& pyproject,
                                                     const PythonManifestScan& scan) {
    // The order settles conflicts: a pyproject with both poetry and pdm markers gives poetry, and
    // Pipfile wins over plain pyproject or requirements files.
    if (pyproject && is_poetry(*pyproject)) return PackageManager::poetry;
    if (pyproject && is_pdm(*pyproject)) return PackageManager::pdm;
    if (has_manifest_kind(scan, ManifestKind::pipfile)) return PackageManager::pipenv;
    // This tests the path, not the parsed record, so a pyproject.toml that failed to parse still
    // selects uv.
    if (scan.pyproject_path) return PackageManager::uv;
    if (has_manifest_kind(scan, ManifestKind::inline_script)) return PackageManager::uv;
    if (!scan.requirement_files.empty()) return PackageManager::pip;
    return std::nullopt;
}

// The managers that get the VX306 notice.
bool is_non_uv_manager(std::optional<PackageManager> manager) {
    // An empty optional compares unequal to every value, so "no manager" gets no notice, and
    // neither do uv and pip.
    return manager == PackageManager::poetry || manager == PackageManager::pdm || manager == PackageManager::pipenv;
}

// pyproject.toml and a plain requirements.txt both declaring the
// application's dependencies leave the installer to guess.
bool declares_twice(const std::optional<PyProject>& pyproject, const PythonManifestScan& scan) {
    // Only a non-empty project.dependencies counts; an empty list leaves requirements.txt the only
    // declaration.
    if (!pyproject || !pyproject->project || !pyproject->project->dependencies ||
        pyproject->project->dependencies->empty())
        return false;
    return std::any_of(scan.requirement_files.begin(), scan.requirement_files.end(), [](const std::string& path) {
        // Only files named exactly requirements.txt, at any depth, count; a name like
        // requirements-dev.txt does not.
        return path == "requirements.txt" || path.ends_with("/requirements.txt");
    });
}

// A pin that requires-python excludes. A requires-python that is no
// specifier set, and pins that are no versions, are not compared.
std::vector<Diagnostic> contradicting_pins(const std::optional<std::string>& requires_python,
                                           const std::vector<VersionPin>& pins, const std::string& display_dir) {
    std::vector<Diagnostic> diagnostics;
    if (!requires_python) return diagnostics;
    const pep440::Parsed<pep440::SpecifierSet> allowed = pep440::parse_specifier_set(*requires_python);
    if (!allowed) return diagnostics;
    for (const VersionPin& pin : pins) {
        // Leading `v`/`V` letters are skipped, so `v3.11` is compared as `3.11`; a pin of only
        // such letters is skipped.
        const std::size_t digits = pin.value.find_first_not_of("vV");
        if (digits == std::string::npos) continue;
        const pep440::Parsed<pep440::Version> version = pep440::parse_version(std::string_view(pin.value).substr(digits));
        // Pins that do not parse, and pins that the set allows, are skipped; every other pin gives
        // its own VX700.
        if (!version || pep440::contains(*allowed.value, *version.value)) continue;
        const std::string contradiction = pin.source + " pins " + pin.value + " but requires-python is " + *requires_python;
        diagnostics.push_back(catalogue_diagnostic(kVX700, {contradiction}, display_dir));
    }
    return diagnostics;
}

// project.name comes first, then a text `name` in [tool.poetry]; a non-text value there gives no
// name.
std::optional<std::string> project_name(const std::optional<PyProject>& pyproject) {
    if (!pyproject) return std::nullopt;
    if (pyproject->project && pyproject->project->name) return pyproject->project->name;
    if (pyproject->tool && pyproject->tool->poetry)
        if (const TomlValue* name = pyproject->tool->poetry->find("name"); name && name->kind == TomlValue::Kind::text)
            return name->text;
    return std::nullopt;
}

}  // namespace

// The detection is taken by value so that its vectors are moved, not copied, onto the end of the
// accumulator's.
void merge_framework_detection(PythonAppRecord& accumulator, FrameworkDetection detection) {
    if (detection.framework) accumulator.technology_names.push_back(std::move(*detection.framework));
    const auto append = [](auto& to, auto& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    };
    append(accumulator.findings, detection.findings);
    append(accumulator.evidence, detection.evidence);
    append(accumulator.diagnostics, detection.diagnostics);
}

PythonAppRecord analyze_python_directory_with(FileSet& files, std::string_view directory_text,
                                              const std::optional<std::string>& entrypoint_hint,
                                              std::span<const PythonDetector> detectors,
                                              DeclarationBudget& budget) {
    // "." and "" both become "" for path joins, while display_dir shows the root as "." in
    // messages.
    const std::string directory(root_as_empty(directory_text));
    const std::string display_dir = directory.empty() ? "." : directory;
    const PythonManifestScan scan = collect_python_manifests(files, directory);

    std::vector<Diagnostic> own;
    std::vector<DeclaredDep> declared;
    std::optional<PyProject> pyproject;
    if (scan.pyproject_path) {
        PyprojectReading reading = read_pyproject(files, *scan.pyproject_path);
        own = std::move(reading.diagnostics);
        pyproject = std::move(reading.pyproject);
        // The pyproject declarations come first; each later source appends to the same list.
        if (pyproject) declared = collect_pyproject_dependencies(*pyproject, *scan.pyproject_path, budget);
    }
    parse_requirements_files(files, scan.requirement_files, declared, budget);

    std::optional<std::string> script_requires_python;
    for (const std::string& path : scan.inline_scripts) {
        const std::optional<std::string> text = file_set_read(files, path);
        // A script whose text cannot be read is skipped here without a diagnostic.
        if (!text) continue;
        InlineScriptMetadata metadata = parse_inline_script_metadata(*text, path, budget);
        declared.insert(declared.end(), std::make_move_iterator(metadata.declared.begin()),
                        std::make_move_iterator(metadata.declared.end()));
        // The first script, in scan order, that gives requires-python sets it; later scripts
        // cannot replace it.
        if (!script_requires_python) script_requires_python = std::move(metadata.requires_python);
    }

    const std::string pipfile = join_repository_path(directory, "Pipfile");
    if (const std::optional<std::string> text = file_set_read(files, pipfile)) {
        std::vector<DeclaredDep> pipfile_deps = read_pipfile_dependencies(*text, pipfile, budget);
        declared.insert(declared.end(), std::make_move_iterator(pipfile_deps.begin()),
                        std::make_move_iterator(pipfile_deps.end()));
    }

    // Detectors find every declaration of one package as one run.
    std::stable_sort(declared.begin(), declared.end(), [](const DeclaredDep& a, const DeclaredDep& b) {
        return a.name != b.name ? a.name < b.name : a.source.path < b.source.path;
    });

    // A source that a budget cut leaves this record with fewer declarations
    // than the repository holds: the result says so, and is partial.
    for (const FileProblem& cut : budget.cuts) {
        own.push_back(entry_omitted_diagnostic(cut.path, cut.message));
        files.content_omitted = true;
    }
    budget.cuts.clear();

    if (declares_twice(pyproject, scan)) own.push_back(catalogue_literal_diagnostic(kVX300, display_dir));
    const std::optional<PackageManager> package_manager = choose_package_manager(pyproject, scan);
    if (is_non_uv_manager(package_manager))
        own.push_back(catalogue_diagnostic(kVX306, {spelling(*package_manager)}, display_dir));

    // The declarations and the pyproject are moved into the context, so from here on they are read
    // through `context`, not through the emptied locals.
    PythonDetectorContext context{.setup_py_path = std::nullopt,
                                  .setup_py_frameworks = {},
                                  .file_set = files,
                                  .directory = directory,
                                  .display_dir = display_dir,
                                  .declared = std::move(declared),
                                  .package_manager = package_manager,
                                  .pyproject = std::move(pyproject),
                                  .entrypoint_hint = entrypoint_hint};
    const std::string setup_py = join_repository_path(directory, "setup.py");
    if (const std::optional<std::string> text = file_set_read(files, setup_py)) {
        context.setup_py_path = setup_py;
        // setup.py is read only for the framework names it mentions.
        context.setup_py_frameworks = scan_setup_py_framework_names(*text);
    }

    PythonAppRecord record;
    record.diagnostics = std::move(own);
    // Detectors run in the given order; their names are sorted afterwards, so the order does not
    // affect the names or the check for two or more of them.
    for (const PythonDetector detector : detectors) merge_framework_detection(record, detector(context));
    std::sort(record.technology_names.begin(), record.technology_names.end());
    if (record.technology_names.size() >= 2)
        record.diagnostics.push_back(multiple_primary_technologies_diagnostic(display_dir, record.technology_names));

    const std::optional<PyProject>& parsed = context.pyproject;
    // The pyproject's requires-python wins over one from an inline script.
    record.python.requires_python = parsed && parsed->project && parsed->project->requires_python
                                        ? parsed->project->requires_python
                                        : script_requires_python;
    record.python.version_pins = python_version_pins(files, directory);
    std::vector<Diagnostic> pin_diagnostics =
        contradicting_pins(record.python.requires_python, record.python.version_pins, display_dir);
    record.diagnostics.insert(record.diagnostics.end(), std::make_move_iterator(pin_diagnostics.begin()),
                              std::make_move_iterator(pin_diagnostics.end()));
    record.name = project_name(parsed);

    // The stable sort orders evidence by path and then kind, and keeps detector order for equal
    // entries.
    std::stable_sort(record.evidence.begin(), record.evidence.end(), [](const Evidence& a, const Evidence& b) {
        return a.path != b.path ? a.path < b.path : a.kind < b.kind;
    });
    // Runs after every diagnostic is in, so the pin and technology diagnostics are sorted and
    // deduplicated as well.
    sort_and_dedup_diagnostics(record.diagnostics);

    // Only a uv workspace root without [project] is not an application; every other case,
    // including no pyproject at all, is.
    record.is_application =
        !(parsed && parsed->tool && parsed->tool->uv && parsed->tool->uv->workspace && !parsed->project);
    record.application_dir = display_dir;
    record.dependencies.ecosystem = Ecosystem::python;
    record.dependencies.manifests = scan.manifests;
    // The context is not used after this, so its declarations are moved out.
    record.dependencies.declared = std::move(context.declared);
    record.dependencies.package_manager = package_manager;
    return record;
}

}  // namespace vossik
