#include "ecosystems/python/frameworks/fastapi/entrypoint/detail/reexport.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/repo_path.h"
#include "fileset/file_set.h"

namespace vossik::detail {
namespace {

constexpr std::string_view kInitSuffix = "/__init__.py";
constexpr std::string_view kSrcPrefix = "src/";

// The module file that `from_import` in the package at `package_dir` (relative
// to `app_dir`) reads, or nothing when the search does not follow it.
std::optional<std::string> target_of(std::string_view app_dir, std::string_view package_dir,
                                     const FromImport& from_import) {
    if (from_import.module.empty()) return std::nullopt;  // `from . import x` names no module file
    const std::string module_path = dotted_to_path(from_import.module) + ".py";
    if (from_import.level == 1) {
        return join_repository_path(join_repository_path(app_dir, package_dir), module_path);
    }
    // Absolute imports count only inside the package's own top-level
    // package; anything else is a third-party or sibling module.
    std::string_view root;
    std::string_view rest = package_dir;
    if (rest.starts_with(kSrcPrefix)) {
        root = "src";
        rest.remove_prefix(kSrcPrefix.size());
    }
    const std::string_view top = rest.substr(0, rest.find('/'));
    const std::string_view module = from_import.module;
    if (top.empty() || !module.starts_with(top) || (module.size() > top.size() && module[top.size()] != '.')) {
        return std::nullopt;
    }
    return join_repository_path(join_repository_path(app_dir, root), module_path);
}

}  // namespace

bool lists_name(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string dotted_to_path(std::string_view dotted) {
    std::string path(dotted);
    std::replace(path.begin(), path.end(), '.', '/');
    return path;
}

std::optional<Reexport> find_reexported_app(FileSet& files, std::string_view app_dir, std::string_view relative_path,
                                            const ModuleFacts& facts, std::optional<std::string_view> bound_name) {
    const std::string_view package_dir = relative_path.ends_with(kInitSuffix)
                                             ? relative_path.substr(0, relative_path.size() - kInitSuffix.size())
                                             : std::string_view();
    // One package often imports several names from one module; each target
    // is read and analysed once.
    std::map<std::string, std::optional<std::vector<std::string>>, std::less<>> app_names_of;
    for (const FromImport& from_import : facts.from_imports) {
        if (bound_name && from_import.bound_name != *bound_name) continue;
        std::optional<std::string> target = target_of(app_dir, package_dir, from_import);
        if (!target) continue;
        auto known = app_names_of.find(*target);
        if (known == app_names_of.end()) {
            file_set_mark_wanted(files, *target);
            std::optional<std::vector<std::string>> names;
            if (const std::optional<std::string> text = file_set_read(files, *target)) {
                names = analyze_fastapi_module(*text).app_names;
            }
            known = app_names_of.emplace(*target, std::move(names)).first;
        }
        const auto& names = known->second;
        if (names && lists_name(*names, from_import.name)) {
            return Reexport{from_import.bound_name, known->first};
        }
    }
    return std::nullopt;
}

}  // namespace vossik::detail
