#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "ecosystems/assembly/assembly.h"
#include "ecosystems/assembly/detail/positional_sort.h"

namespace vossik {

std::vector<Application> assemble_applications(std::vector<PythonAppRecord> python_records,
                                               const NodeFindings& node_findings) {
    std::vector<Application> applications;
    for (PythonAppRecord& record : python_records) {
        // A uv workspace root without a [project] table only groups members.
        if (record.is_application) applications.push_back(application_from_python_record(std::move(record)));
    }
    // One allocation for every application the projects will add.
    std::size_t created = 0;
    for (const NodeProjectRecord& project : node_findings.projects) created += node_project_makes_application(project);
    applications.reserve(applications.size() + created);
    // Directories are unique on both sides, so a project can only join a
    // Python application, never one that another project created. Ordered,
    // not hashed: directory names can be made to collide in the standard
    // string hash, which would make every look-up walk them all.
    std::map<std::string, std::size_t, std::less<>> python_by_dir;
    for (std::size_t i = 0; i < applications.size(); ++i) python_by_dir.emplace(applications[i].application_dir, i);
    for (const NodeProjectRecord& project : node_findings.projects) {
        const auto joined = python_by_dir.find(project.dir);
        Application* target = joined == python_by_dir.end() ? nullptr : &applications[joined->second];
        // An application that ends without a primary technology is dropped
        // below; a project that brings none to one that has none would only
        // dress up what is dropped, and in a large repository of libraries
        // that is most of the assembly's work.
        if (target != nullptr && !has_primary_technology(target->technologies) &&
            !node_project_makes_application(project)) {
            continue;
        }
        merge_node_project(applications, target, project);
    }
    settle_application_list(applications);
    return applications;
}

void settle_application_list(std::vector<Application>& applications) {
    retain_with_primary(applications);
    stable_sort_by_position(applications, [](const Application& a, const Application& b) {
        return a.application_dir < b.application_dir;
    });
}

void finish_joined_application(Application& application) {
    sort_technologies(application.technologies);
    sort_dependency_sets(application.dependencies);
    stable_sort_by_position(application.build_scripts,
                            [](const BuildScript& a, const BuildScript& b) { return a.name < b.name; });

    application.evidence = ordered_technology_evidence(application.technologies);

    // Most applications have one primary technology: its name is not copied.
    const auto primary_count =
        std::count_if(application.technologies.begin(), application.technologies.end(),
                      [](const Technology& technology) { return technology.role == TechnologyRole::primary; });
    if (primary_count > 1) {
        application.diagnostics.push_back(multiple_primary_technologies_diagnostic(
            application.application_dir, collect_primary_names(application.technologies)));
    }
    sort_and_dedup_diagnostics(application.diagnostics);
}

}  // namespace vossik
