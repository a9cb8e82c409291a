#include <string>

#include "base/repo_path.h"
#include "ecosystems/python/python_app.h"

namespace vossik {

Evidence evidence_from_declared_dep(const DeclaredDep& dep) {
    Evidence evidence;
    evidence.kind = EvidenceKind::dependency_declared;
    evidence.path = dep.source.path;
    evidence.detail = dep.raw + " in `" + dep.group + "`";
    return evidence;
}

bool path_within_dir(std::string_view path, std::string_view dir) {
    path = root_as_empty(path);
    dir = root_as_empty(dir);
    // Below the root lies everything, but here the root holds only itself.
    if (dir.empty()) return path.empty();
    return path_is_within(path, dir);
}

}  // namespace vossik
