/*
 * Runs every detection over one file inventory and folds the findings into a scan result.
 * run_detection_pipeline gathers diagnostics from file problems, the file limit, the application
 * directory, Python discovery, Node detection and the workspace summary, then assembles
 * applications, checks the requested directory and the virtual root against them, and sorts and
 * deduplicates. analyze_inventory runs it with default options unless ignore rules are still
 * needed; finish_inventory_analysis then adds file requests, status and completeness.
 */
#include "pipeline/pipeline.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "ecosystems/assembly/assembly.h"
#include "ecosystems/python/analysis/python_analysis.h"
#include "ecosystems/node/node_detection.h"
#include "pipeline/workspace_summary.h"

namespace vossik {

namespace {

void append(std::vector<Diagnostic>& into, const std::vector<Diagnostic>& from) {
    into.insert(into.end(), from.begin(), from.end());
}

// Compares the directory text exactly; callers pass "." for the inventory top.
bool has_application_dir(const std::vector<Application>& applications, std::string_view dir) {
    return std::any_of(applications.begin(), applications.end(),
                       [&](const Application& application) { return application.application_dir == dir; });
}

// The directories of the records that become applications, bytewise.
std::vector<std::string> python_application_dirs(const std::vector<PythonAppRecord>& records) {
    std::vector<std::string> dirs;
    for (const PythonAppRecord& record : records) {
        if (record.is_application) dirs.push_back(record.application_dir);
    }
    // Sorted so the Node detection receives them in byte order.
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

// A problem with the kScanRootUnusable message becomes the root diagnostic; every other one
// reports the entry as left out.
void report_file_problems(const FileSet& files, std::vector<Diagnostic>& diagnostics) {
    for (const FileProblem& problem : files.problems) {
        diagnostics.push_back(problem.message == kScanRootUnusable
                                  ? scan_root_unavailable_diagnostic(problem.path, problem.message)
                                  : entry_omitted_diagnostic(problem.path, problem.message));
    }
}

}  // namespace

ScanResult run_detection_pipeline(FileSet& files, const ScanOptions& options, std::string root,
                                  std::string upload_root, std::string scan_origin) {
    std::vector<Diagnostic> own;
    report_file_problems(files, own);
    if (files.walk_stopped_at_max_files) {
        // The limit reads "None" when no maximum was set.
        const std::string limit = options.max_files ? std::to_string(*options.max_files) : "None";
        own.push_back(catalogue_diagnostic(kVX802, {limit}));
    }

    std::optional<std::string> application_dir;
    std::optional<Diagnostic> application_dir_problem;
    if (options.application_dir) {
        // A refused directory leaves application_dir empty; its diagnostic is held back and added
        // after the workspace summary's.
        ResolvedApplicationDir resolved = resolve_application_dir(*options.application_dir, scan_origin, files);
        application_dir_problem = std::move(resolved.diagnostic);
        application_dir = std::move(resolved.directory);
    }

    // The Python applications are found first: a Node project that makes
    // no application and joins none of them needs no full description.
    std::vector<PythonAppRecord> python_records;
    if (options.python) {
        python_records = discover_python_applications(files, application_dir, scan_origin, options.entrypoint);
    }

    NodeFindings node_findings;
    if (options.node) {
        const std::vector<std::string> python_dirs = python_application_dirs(python_records);
        node_findings = detect_node_applications(files, &python_dirs);
        for (const auto& problem : node_findings.problems) {
            own.push_back(node_metadata_unparsable_diagnostic(problem.path, problem.message));
        }
    }

    WorkspaceSummary summary = detect_workspace(files, node_findings, options.python, options.node);
    append(own, summary.diagnostics);
    if (application_dir_problem) own.push_back(std::move(*application_dir_problem));

    // Every record's diagnostics count, whether or not it becomes an
    // application; they are gathered before the assembly takes the records.
    std::vector<Diagnostic> diagnostics = std::move(own);
    for (const PythonAppRecord& record : python_records) {
        append(diagnostics, record.diagnostics);
        for (const FrameworkFinding& finding : record.findings) append(diagnostics, finding.diagnostics);
    }
    // Taken before the move below, since assemble_applications takes the records.
    const bool found_something = !python_records.empty() || !node_findings.projects.empty();

    std::vector<Application> applications = assemble_applications(std::move(python_records), node_findings);

    // The workspace root counts as virtual when no application sits at ".".
    if (summary.workspace) summary.workspace->virtual_root = !has_application_dir(applications, ".");

    // A directory resolved to the inventory top is empty and is looked up as "."; VX502 quotes the
    // caller's own text when no application has that directory.
    if (application_dir && !has_application_dir(applications, application_dir->empty() ? "." : *application_dir)) {
        diagnostics.push_back(catalogue_diagnostic(kVX502, {*options.application_dir}));
    }

    for (const Application& application : applications) append(diagnostics, application.diagnostics);
    // Everything is sorted once; with no applications, VX102 (records or projects were found) or
    // VX100 is added, and the list is sorted again so it takes its place.
    sort_and_dedup_diagnostics(diagnostics);

    if (applications.empty()) {
        diagnostics.push_back(catalogue_literal_diagnostic(found_something ? kVX102 : kVX100));
        sort_and_dedup_diagnostics(diagnostics);
    }

    ScanResult result;
    result.root = std::move(root);
    result.upload_root = std::move(upload_root);
    result.scan_origin = std::move(scan_origin);
    result.workspace = std::move(summary.workspace);
    result.applications = std::move(applications);
    result.diagnostics = std::move(diagnostics);
    // Workspace members left unmatched by a matching budget are reported as
    // a diagnostic; the answer is not complete without them.
    if (node_findings.expansion_cut || summary.matching_cut) result.completeness = Completeness::partial;
    return result;
}

ScanResult analyze_inventory(FileSet& files, bool inventory_complete, bool python, bool node) {
    ScanOptions options;
    options.python = python;
    options.node = node;
    // Nothing is analysed while an ignore file is missing: its rules could
    // still remove any path from the inventory.
    ScanResult result = file_set_needs_ignore_rules(files) ? ScanResult{}
                                                           : run_detection_pipeline(files, options, ".", ".", ".");
    return finish_inventory_analysis(std::move(result), files, inventory_complete);
}

ScanResult finish_inventory_analysis(ScanResult result, FileSet& files, bool inventory_complete) {
    result.file_requests = file_set_requests(files);
    // The status is complete only when no file is requested.
    result.status = result.file_requests.empty() ? ScanStatus::complete : ScanStatus::needs_files;
    const bool unparsable_manifest =
        std::any_of(result.diagnostics.begin(), result.diagnostics.end(), [](const Diagnostic& diagnostic) {
            // A diagnostic with code VX201 or VX203 counts as an unparsable manifest.
            return diagnostic.code == kVX201.code || diagnostic.code == kVX203.code;
        });
    // Any of these four conditions makes the result partial; none sets it back to complete, so a
    // partial mark from the pipeline stays.
    if (!inventory_complete || files.content_omitted || !result.file_requests.empty() || unparsable_manifest) {
        result.completeness = Completeness::partial;
    }
    return result;
}

}  // namespace vossik
