/*
 * Runs the Django, FastAPI and Flask detectors, in that order, over application directories. A
 * single-directory analysis starts its own declaration budget, while a run over several candidates
 * shares one budget. Records keep candidate order.
 */
#include <array>

#include "ecosystems/python/analysis/python_analysis.h"
#include "ecosystems/python/frameworks/frameworks.h"

namespace vossik {
namespace {

constexpr std::array<PythonDetector, 3> kDetectors{detect_django, analyze_fastapi_application, detect_flask};

}  // namespace

PythonAppRecord analyze_python_directory(FileSet& files, std::string_view directory,
                                         const std::optional<std::string>& entrypoint_hint) {
    // A fresh budget, so this directory is not limited by any other analysis.
    DeclarationBudget budget;
    return analyze_python_directory_with(files, directory, entrypoint_hint, kDetectors, budget);
}

std::vector<PythonAppRecord> analyze_python_candidates(FileSet& files, const std::vector<PythonCandidate>& candidates) {
    std::vector<PythonAppRecord> records;
    records.reserve(candidates.size());
    // One budget for the whole loop: declarations used up by earlier candidates reduce what later
    // ones may take.
    DeclarationBudget budget;
    for (const PythonCandidate& candidate : candidates)
        records.push_back(
            analyze_python_directory_with(files, candidate.directory, candidate.entrypoint_hint, kDetectors, budget));
    return records;
}

std::vector<PythonAppRecord> discover_python_applications(FileSet& files,
                                                          const std::optional<std::string>& application_dir,
                                                          std::string_view scan_origin,
                                                          const std::optional<std::string>& entrypoint) {
    return analyze_python_candidates(files, find_python_candidates(files, application_dir, scan_origin, entrypoint));
}

}  // namespace vossik
