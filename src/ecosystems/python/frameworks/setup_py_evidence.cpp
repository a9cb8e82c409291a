/*
 * Turns the framework names found by the setup.py string scan into marker-file evidence at
 * setup.py's path. One record is made for each scanned name that is in `names`, in scan order, so
 * duplicate scanned names give duplicate records.
 */
#include <algorithm>
#include <utility>

#include "ecosystems/python/frameworks/frameworks.h"

namespace vossik {

std::vector<Evidence> marker_file_evidence(const std::vector<std::string>& setup_py_frameworks,
                                           const std::string& setup_py_path,
                                           std::span<const std::string_view> names) {
    std::vector<Evidence> found;
    for (const std::string& framework : setup_py_frameworks) {
        // Plain linear search. With names {"fastapi", "fastapi-slim"} and scanned names ["flask",
        // "fastapi"], only "fastapi" yields evidence.
        if (std::find(names.begin(), names.end(), framework) == names.end()) continue;
        Evidence evidence;
        evidence.kind = EvidenceKind::marker_file;
        evidence.path = setup_py_path;
        evidence.detail = "setup.py mentions " + framework + " (string scan; not executed)";
        found.push_back(std::move(evidence));
    }
    return found;
}

}  // namespace vossik
