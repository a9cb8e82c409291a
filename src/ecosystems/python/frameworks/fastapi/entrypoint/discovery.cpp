/*
 * Looks for a FastAPI application object in one directory, first where a runner would look.
 * Conventional entry files are tried in order, and the first one listed and readable decides. An
 * entrypoint there ends the search. Otherwise evidence records where a runner would stop, and the
 * conventional files are queued as discovery candidates. Package entry modules of the directory
 * and its src follow, then script-hint matches. Each distinct candidate is tried once, and the
 * first that resolves wins. Router usage is reported only when nothing resolves.
 */
#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "base/repo_path.h"
#include "ecosystems/python/frameworks/fastapi/entrypoint/entrypoint.h"
#include "fileset/file_set.h"

namespace vossik {
namespace {

// Where a convention-based runner looks, in its order.
constexpr std::array<std::string_view, 6> kConventionalFiles{
    "main.py", "app.py", "api.py", "app/main.py", "app/app.py", "app/api.py",
};
// The entry modules tried in every package.
constexpr std::array<std::string_view, 4> kPackageEntryModules{"main.py", "app.py", "api.py", "__init__.py"};
constexpr std::string_view kInitFile = "__init__.py";

// The packages directly in `dir`: names Q with "dir/Q/__init__.py" listed.
std::vector<std::string> packages_in(const FileSet& files, std::string_view dir) {
    // Length of "dir/", cut from each subdirectory path to leave the package name: dir "svc" with
    // subdirectory "svc/api" gives "api". At the root nothing is cut.
    const std::size_t prefix = dir.empty() ? 0 : dir.size() + 1;
    std::vector<std::string> packages;
    std::string init_path;
    file_set_for_each_child(
        files, dir, [](std::string_view, std::string_view) {},
        [&](std::string_view subdirectory, const InventorySlice& below) {
            init_path.assign(subdirectory).append("/").append(kInitFile);
            // Bisection, which relies on the slice's items being sorted by path. Only an
            // __init__.py directly in the subdirectory makes it a package.
            const auto found = std::lower_bound(below.begin(), below.end(), init_path,
                                                [](const auto& item, std::string_view path) { return item.path < path; });
            if (found != below.end() && found->path == init_path) packages.emplace_back(subdirectory.substr(prefix));
        });
    // Paths order "a-b/..." before "a/...", names order "a" first.
    std::sort(packages.begin(), packages.end());
    return packages;
}

// Packages of the directory itself come before those under src. Each package yields its entry
// modules in the order main, app, api, __init__, such as "svc/main.py" or "src/svc/main.py".
std::vector<std::string> package_candidates(const FileSet& files, std::string_view app_dir) {
    std::vector<std::string> candidates;
    for (const std::string_view root : {std::string_view(), std::string_view("src")}) {
        for (const std::string& package : packages_in(files, join_repository_path(app_dir, root))) {
            for (const std::string_view module : kPackageEntryModules) {
                candidates.push_back(join_repository_path(root, package + "/" + std::string(module)));
            }
        }
    }
    return candidates;
}

// One module tried: whether it was listed and gave text, and what it offers.
struct Attempt {
    // True only when the module was listed and gave text, even if no entrypoint resolved.
    bool analysed = false;
    std::optional<ResolvedEntrypoint> entrypoint;
};

Attempt try_module(FileSet& files, std::string_view app_dir, std::string_view relative_path, EntrypointOrigin origin,
                   FastapiDiscovery& discovery, bool& router_usage) {
    const std::string path = join_repository_path(app_dir, relative_path);
    // An unlisted module is never read and counts as not analysed.
    if (!files.inventory.contains(path)) return {};
    const auto facts = analyze_candidate_file(files, path, discovery.diagnostics, router_usage);
    if (!facts) return {};
    return {true, resolve_fastapi_app_objects(app_dir, files, path, relative_path, *facts, origin)};
}

}  // namespace

FastapiDiscovery discover_fastapi_entrypoint(FileSet& files, std::string_view app_dir) {
    app_dir = root_as_empty(app_dir);
    FastapiDiscovery discovery;
    bool router_usage = false;
    std::vector<std::string> candidates;

    for (const std::string_view conventional : kConventionalFiles) {
        Attempt attempt =
            try_module(files, app_dir, conventional, EntrypointOrigin::conventional_file, discovery, router_usage);
        // A missing or unreadable conventional file moves on to the next one.
        if (!attempt.analysed) continue;
        if (attempt.entrypoint) {
            discovery.entrypoint = std::move(attempt.entrypoint);
            return discovery;
        }
        // A runner stops at the first entry file it finds; what follows is
        // found statically only.
        Evidence evidence;
        evidence.kind = EvidenceKind::filename_convention;
        evidence.path = join_repository_path(app_dir, conventional);
        evidence.detail =
            "conventional entry file exists but binds no app object; production discovery would stop here";
        discovery.evidence.push_back(std::move(evidence));
        candidates.assign(kConventionalFiles.begin(), kConventionalFiles.end());
        break;
    }

    std::vector<std::string> packaged = package_candidates(files, app_dir);
    candidates.insert(candidates.end(), std::make_move_iterator(packaged.begin()),
                      std::make_move_iterator(packaged.end()));
    // Length of "app_dir/": with "svc", the match "svc/x.py" becomes "x.py", relative as
    // try_module expects.
    const std::size_t under_dir = app_dir.empty() ? 0 : app_dir.size() + 1;
    for (std::string& match : file_set_script_hint_matches(files, app_dir)) {
        candidates.push_back(match.substr(under_dir));
    }

    // The same module can come from several lists; it is analysed only on its first appearance.
    std::set<std::string, std::less<>> tried;
    for (const std::string& candidate : candidates) {
        if (!tried.insert(candidate).second) continue;
        Attempt attempt =
            try_module(files, app_dir, candidate, EntrypointOrigin::discovery_candidate, discovery, router_usage);
        // Unlike the conventional pass, an analysed module without an entrypoint does not stop the
        // search.
        if (attempt.entrypoint) {
            discovery.entrypoint = std::move(attempt.entrypoint);
            return discovery;
        }
    }
    // The early returns leave router_usage false, so it is set only when the search fails.
    discovery.router_usage = router_usage;
    return discovery;
}

}  // namespace vossik
