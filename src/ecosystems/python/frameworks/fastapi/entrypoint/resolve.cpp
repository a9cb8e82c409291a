#include <algorithm>
#include <utility>

#include "base/repo_path.h"
#include "diagnostics/diagnostics.h"
#include "ecosystems/python/frameworks/fastapi/entrypoint/detail/reexport.h"
#include "ecosystems/python/frameworks/fastapi/entrypoint/entrypoint.h"
#include "fileset/file_set.h"

namespace vossik {
namespace {

struct ChosenAttribute {
    std::string name;
    bool is_factory = false;
    std::optional<std::string> reexport_detail;
};

// The object a runner would serve: the conventional names first, then any
// application object, then one re-exported by a package, and a factory only
// when the module offers no object at all.
std::optional<ChosenAttribute> choose_attribute(std::string_view app_dir, FileSet& files, std::string_view path,
                                                std::string_view relative_path, const ModuleFacts& facts) {
    if (detail::lists_name(facts.app_names, "app")) return ChosenAttribute{"app", false, std::nullopt};
    if (detail::lists_name(facts.app_names, "api")) return ChosenAttribute{"api", false, std::nullopt};
    if (!facts.app_names.empty()) {
        return ChosenAttribute{*std::min_element(facts.app_names.begin(), facts.app_names.end()), false, std::nullopt};
    }
    if (path.ends_with("__init__.py")) {
        if (auto reexport = detail::find_reexported_app(files, app_dir, relative_path, facts)) {
            return ChosenAttribute{std::move(reexport->bound_name), false, "re-exported from " + reexport->target_path};
        }
    }
    if (!facts.factory_names.empty()) return ChosenAttribute{facts.factory_names.front(), true, std::nullopt};
    return std::nullopt;
}

struct ModuleLocation {
    std::string module;
    std::string import_root;
};

// The dotted name of the module at `relative_path`: its directories belong
// to the name as long as each holds an __init__.py, climbing from the file
// towards `app_dir` (never into it or above it).
ModuleLocation locate_module(const FileSet& files, std::string_view app_dir, std::string_view relative_path) {
    std::string_view rest = relative_path;
    if (rest.ends_with(".py")) rest.remove_suffix(3);
    // The components are views into `rest`, so the directory of the first
    // k of them is a prefix of the text.
    std::vector<std::string_view> components;
    for_each_path_component(rest, [&](std::string_view component) {
        components.push_back(component);
        return true;
    });
    if (!components.empty() && components.back() == "__init__") components.pop_back();

    // The module's own name, then each package directory above it, so that
    // `parts` holds the dotted name backwards.
    std::vector<std::string_view> parts{components.empty() ? std::string_view() : components.back()};
    std::size_t k = components.empty() ? 0 : components.size() - 1;
    const auto prefix_of = [&](std::size_t count) {
        if (count == 0) return rest.substr(0, 0);
        const std::string_view last = components[count - 1];
        return rest.substr(0, static_cast<std::size_t>(last.data() - rest.data()) + last.size());
    };
    while (k > 0) {
        const std::string init = join_repository_path(app_dir, std::string(prefix_of(k)) + "/__init__.py");
        if (!files.inventory.contains(init)) break;
        parts.push_back(components[k - 1]);
        --k;
    }

    ModuleLocation location;
    location.import_root = join_repository_path(app_dir, prefix_of(k));
    if (location.import_root.empty()) location.import_root = ".";
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (part != parts.rbegin()) location.module.push_back('.');
        location.module.append(*part);
    }
    return location;
}

}  // namespace

std::optional<ResolvedEntrypoint> resolve_fastapi_app_objects(std::string_view app_dir, FileSet& files,
                                                              std::string_view path, std::string_view relative_path,
                                                              const ModuleFacts& facts, EntrypointOrigin origin) {
    std::optional<ChosenAttribute> chosen = choose_attribute(app_dir, files, path, relative_path, facts);
    if (!chosen) return std::nullopt;

    ModuleLocation location = locate_module(files, app_dir, relative_path);
    ResolvedEntrypoint resolved;
    resolved.module = std::move(location.module);
    resolved.import_root = std::move(location.import_root);
    resolved.attribute = std::move(chosen->name);
    resolved.is_factory = chosen->is_factory;
    resolved.origin = origin;

    Evidence choice;
    choice.kind = resolved.is_factory ? EvidenceKind::factory_function : EvidenceKind::app_instance;
    choice.path = std::string(path);
    choice.detail = chosen->reexport_detail ? std::move(*chosen->reexport_detail)
                                            : "`" + resolved.attribute + "` bound at module level";
    resolved.evidence.push_back(std::move(choice));
    for (const std::string& name : facts.app_names) {
        if (name == resolved.attribute) continue;
        Evidence runner_up;
        runner_up.kind = EvidenceKind::runner_up_candidate;
        runner_up.path = std::string(path);
        runner_up.detail = "`" + name + "` also bound to a FastAPI instance";
        resolved.evidence.push_back(std::move(runner_up));
    }

    if (resolved.is_factory) {
        resolved.diagnostics.push_back(factory_only_entrypoint_diagnostic(path, resolved.attribute));
    }
    if (origin == EntrypointOrigin::discovery_candidate) {
        resolved.diagnostics.push_back(
            entrypoint_not_discoverable_diagnostic(path, resolved.module + ":" + resolved.attribute));
    }
    return resolved;
}

}  // namespace vossik
