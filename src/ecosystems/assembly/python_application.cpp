/*
 * Turns one PythonAppRecord into an Application, consuming the record. Directory, name,
 * dependencies, environment variables and Python details move straight across. The technologies
 * are Python as a supporting language plus one primary framework per distinct name found in either
 * the record's technology names or its detailed findings, then sorted. The entrypoint comes from
 * the findings, and the diagnostics are the record's own plus every finding's, sorted and
 * deduplicated. The helpers only read the record, so they must run before its fields are moved
 * out.
 */
#include <algorithm>
#include <iterator>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "ecosystems/assembly/assembly.h"

namespace vossik {

namespace {

const FrameworkFinding* first_finding_named(const PythonAppRecord& record, const std::string& name) {
    for (const FrameworkFinding& finding : record.findings) {
        if (finding.technology == name) return &finding;
    }
    return nullptr;
}

// Names come from both lists, so sorting and removing duplicates leaves each framework once:
// technology_names {"flask"} with findings for "django" and "flask" gives {"django", "flask"}.
std::vector<std::string> framework_names(const PythonAppRecord& record) {
    std::vector<std::string> names = record.technology_names;
    for (const FrameworkFinding& finding : record.findings) names.push_back(finding.technology);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

Technology python_language(const PythonAppRecord& record) {
    return {"python", TechnologyKind::language, TechnologyRole::supporting, Confidence::high, record.evidence};
}

// A framework takes what its first detailed finding says about it; a
// framework reported only by name stands on the record's evidence.
Technology framework_technology(const PythonAppRecord& record, const std::string& name) {
    if (const FrameworkFinding* finding = first_finding_named(record, name)) {
        return {name, TechnologyKind::framework, TechnologyRole::primary, finding->confidence, finding->evidence};
    }
    return {name, TechnologyKind::framework, TechnologyRole::primary, Confidence::high, record.evidence};
}

}  // namespace

Application application_from_python_record(PythonAppRecord record) {
    Application application;
    application.application_dir = std::move(record.application_dir);
    application.name = std::move(record.name);

    application.technologies.push_back(python_language(record));
    for (const std::string& name : framework_names(record)) {
        application.technologies.push_back(framework_technology(record, name));
    }
    sort_technologies(application.technologies);

    for (const FrameworkFinding& finding : record.findings) {
        // The first finding in record order whose entrypoint is set wins, and later findings are
        // not looked at.
        if (finding.entrypoint) {
            application.entrypoint = finding.entrypoint;
            break;
        }
    }

    // All of the record's dependencies become a single entry in the application's list.
    application.dependencies.push_back(std::move(record.dependencies));
    application.env_vars = std::move(record.env_vars);
    application.python = PythonInfo{std::move(record.python.requires_python), std::move(record.python.version_pins)};
    // This move must stay after the technologies are built, because python_language and
    // framework_technology copy record.evidence.
    application.evidence = std::move(record.evidence);

    application.diagnostics = std::move(record.diagnostics);
    // The findings are walked by mutable reference so their diagnostics can be moved. No later
    // step reads them.
    for (FrameworkFinding& finding : record.findings) {
        application.diagnostics.insert(application.diagnostics.end(), std::make_move_iterator(finding.diagnostics.begin()),
                                       std::make_move_iterator(finding.diagnostics.end()));
    }
    sort_and_dedup_diagnostics(application.diagnostics);
    return application;
}

}  // namespace vossik
