#include <string>

#include "ecosystems/python/python_app.h"

namespace vossik {

Evidence evidence_from_declared_dep(const DeclaredDep& dep) {
    Evidence evidence;
    evidence.kind = "dependency-declared";
    evidence.path = dep.source.path;
    evidence.detail = dep.raw + " in `" + dep.group + "`";
    return evidence;
}

bool path_within_dir(std::string_view path, std::string_view dir) {
    if (path == ".") path = {};
    if (dir.empty() || dir == ".") return path.empty();
    return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

}  // namespace vossik
