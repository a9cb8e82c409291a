#include "ecosystems/node/node_detection.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "base/gallop.h"
#include "base/repo_path.h"
#include "ecosystems/node/workspace/patterns.h"
#include "ecosystems/node/workspace/pnpm_workspace.h"
#include "pipeline/version_files/version_files.h"

namespace vossik {
namespace {

// A directory holding any of these owns the files below it, down to the next
// such directory: a Python project inside a Node one takes its files along.
constexpr std::array<std::string_view, 6> kManifestFileNames{"package.json",     "pyproject.toml", "requirements.txt",
                                                             "Pipfile",          "setup.py",       "manage.py"};
// The files that pin a Node version for their directory and those below.
constexpr std::array<std::string_view, 3> kNodeVersionFileNames{".node-version", ".nvmrc", ".tool-versions"};
constexpr std::array<std::string_view, 5> kMetaFrameworkConfigStems{"astro", "next", "nuxt", "remix", "svelte"};
constexpr std::array<std::string_view, 6> kConfigExtensions{"js", "mjs", "cjs", "ts", "mts", "cts"};

constexpr std::string_view kUnreadablePackageJson = "package.json is unavailable, too large, non-UTF-8, or unreadable";
constexpr std::string_view kUnreadablePnpmWorkspace =
    "pnpm-workspace.yaml is unavailable, too large, non-UTF-8, or unreadable";

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view listed) { return is_named(name, listed); });
}

bool is_project_config_file(std::string_view name) {
    if (is_named(name, "tsconfig.json") || is_named(name, "jsconfig.json")) return true;
    // Every other one is "{stem}.config.{extension}", which most names of an
    // inventory fail at once, at the text after their first ".".
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || name.substr(dot, 8) != ".config.") return false;
    const std::string_view stem = name.substr(0, dot);
    return (stem == "vite" || is_one_of(stem, kMetaFrameworkConfigStems)) && is_config_file_name(name, stem);
}

// The names the survey looks at, as two filters that every path of an
// inventory meets. The first knows the last four bytes each name can end
// with (hashed into a set of bits); nearly every source, style and document
// fails it without its name being looked for. The second knows the
// (last byte, length) pairs they can have: bit `length` of entry `last
// byte`, lengths below 32.
class SurveyedNames {
public:
    constexpr SurveyedNames() {
        for (const std::string_view name : kManifestFileNames) add(name);
        for (const std::string_view name : kNodeVersionFileNames) add(name);
        for (const LockFile& lock : kLockFiles) add(lock.name);
        for (const std::string_view name : {"pnpm-workspace.yaml", "index.html", "tsconfig.json", "jsconfig.json"}) {
            add(name);
        }
        for (const std::string_view extension : kConfigExtensions) {
            add_config(std::string_view("vite"), extension);
            for (const std::string_view stem : kMetaFrameworkConfigStems) add_config(stem, extension);
        }
    }

    // The longest name the table can hold: lengths are bits of a 32-bit word.
    static constexpr std::size_t kLongest = 31;

    [[nodiscard]] constexpr bool may_end_as(std::string_view path) const {
        if (path.size() < shortest_) return false;
        const std::uint32_t bit = suffix_bit(path.data() + path.size() - 4);
        return (suffixes_[bit / 64] >> (bit % 64) & 1U) != 0;
    }

    [[nodiscard]] constexpr bool may_hold(std::string_view name) const {
        return !name.empty() && name.size() <= kLongest &&
               (lengths_[static_cast<unsigned char>(name.back())] >> name.size() & 1U) != 0;
    }

private:
    // One of 4,096 bits for the four bytes at `last_four`, read as one word.
    static constexpr std::uint32_t suffix_bit(const char* last_four) {
        const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(last_four[i])); };
        const std::uint32_t word = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        return (word * 2654435761U) >> 20;
    }

    constexpr void add_ending(std::string_view last_four, char last, std::size_t length) {
        const std::uint32_t bit = suffix_bit(last_four.data());
        suffixes_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        lengths_[static_cast<unsigned char>(last)] |= std::uint32_t{1} << length;
        shortest_ = std::min(shortest_, length);
    }
    constexpr void add(std::string_view name) { add_ending(name.substr(name.size() - 4), name.back(), name.size()); }
    // "{stem}.config.{extension}": the extension has two or three bytes.
    constexpr void add_config(std::string_view stem, std::string_view extension) {
        const std::array<char, 4> last_four = extension.size() == 2
                                                  ? std::array<char, 4>{'g', '.', extension[0], extension[1]}
                                                  : std::array<char, 4>{'.', extension[0], extension[1], extension[2]};
        add_ending(std::string_view(last_four.data(), 4), extension.back(), stem.size() + 8 + extension.size());
    }

    std::array<std::uint64_t, 64> suffixes_{};
    std::array<std::uint32_t, 256> lengths_{};
    std::size_t shortest_ = kLongest;
};

constexpr SurveyedNames kSurveyedNames;

// A directory holding a manifest, with the inventory position of one.
struct OwnerDir {
    std::string_view dir;
    std::size_t entry = 0;
};

// What one pass over the inventory tells: the directories that own the
// files below them, and those holding a package.json, a pnpm-workspace.yaml
// or a Node version file (the root as the empty path).
struct InventorySurvey {
    DirectoryIndex owners;
    std::vector<OwnerDir> owner_dirs;                   // by dir, bytewise, unique
    std::vector<std::string_view> package_dirs;         // bytewise
    std::vector<std::string_view> pnpm_workspace_dirs;  // bytewise
    DirectoryIndex version_file_dirs;
    PackageManagerFiles package_manager_files;
    // Every configuration file and index.html, wherever it lies, in
    // inventory order; only those beside a package.json will count.
    std::vector<std::string_view> project_files_by_name;
};

// The name of `path` when it may be one the survey looks at, else nothing.
// Most paths fail at their last bytes; the others are searched for their
// last "/" only within the longest name surveyed.
std::optional<std::string_view> surveyed_name(std::string_view path) {
    if (!kSurveyedNames.may_end_as(path)) return std::nullopt;
    const std::size_t tail = std::min<std::size_t>(path.size(), SurveyedNames::kLongest + 1);
    const char* tail_start = path.data() + (path.size() - tail);
    const auto* slash = static_cast<const char*>(::memrchr(tail_start, '/', tail));
    if (slash == nullptr && tail < path.size()) return std::nullopt;
    const std::string_view name = slash == nullptr ? path : path.substr(static_cast<std::size_t>(slash + 1 - path.data()));
    if (!kSurveyedNames.may_hold(name)) return std::nullopt;
    return name;
}

InventorySurvey survey_inventory(const FileSet& files) {
    InventorySurvey survey;
    // The version file holders by name, in the order of
    // `kNodeVersionFileNames`: every path is seen here, so the version pins
    // need no pass of their own.
    std::array<DirectoryIndex, kNodeVersionFileNames.size()> version_file_holders;
    std::size_t entry = 0;
    for (const auto& [path, size] : files.inventory) {
        ++entry;
        const std::optional<std::string_view> found = surveyed_name(path);
        if (!found) continue;
        const std::string_view name = *found;
        const std::string_view dir = parent_path(path);
        if (is_one_of(name, kManifestFileNames)) {
            survey.owners.insert(dir);
            survey.owner_dirs.push_back({dir, entry - 1});
            if (is_named(name, "package.json")) survey.package_dirs.push_back(dir);
        } else if (is_named(name, "pnpm-workspace.yaml")) {
            survey.pnpm_workspace_dirs.push_back(dir);
        } else if (const auto version_file = std::find(kNodeVersionFileNames.begin(), kNodeVersionFileNames.end(), name);
                   version_file != kNodeVersionFileNames.end()) {
            survey.version_file_dirs.insert(dir);
            version_file_holders[static_cast<std::size_t>(version_file - kNodeVersionFileNames.begin())]
                .insert(dir);
        } else if (is_named(name, "index.html") || is_project_config_file(name)) {
            survey.project_files_by_name.push_back(path);
        }
        note_package_manager_file(survey.package_manager_files, dir, name);
    }
    // Paths sort by directory except where a directory name holds a byte
    // below "/" ("a-b/x" before "a/x").
    std::sort(survey.package_dirs.begin(), survey.package_dirs.end());
    std::sort(survey.pnpm_workspace_dirs.begin(), survey.pnpm_workspace_dirs.end());
    std::stable_sort(survey.owner_dirs.begin(), survey.owner_dirs.end(),
                     [](const OwnerDir& a, const OwnerDir& b) { return a.dir < b.dir; });
    survey.owner_dirs.erase(std::unique(survey.owner_dirs.begin(), survey.owner_dirs.end(),
                                        [](const OwnerDir& a, const OwnerDir& b) { return a.dir == b.dir; }),
                            survey.owner_dirs.end());
    for (std::size_t i = 0; i < kNodeVersionFileNames.size(); ++i) {
        file_set_provide_holders(files, kNodeVersionFileNames[i], std::move(version_file_holders[i]));
    }
    return survey;
}

// A stretch of the inventory, by position.
struct EntryRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

// The files of one project: those it owns (any depth), as its stretch of
// the inventory less the stretches of the owners nearest below it, by
// position; its configuration files and index.html (directly in its
// directory).
struct ProjectFiles {
    EntryRange whole;
    std::vector<EntryRange> holes;
    std::vector<std::string_view> config_files;
    std::optional<std::string> index_html;
};

// The paths `project` owns, in inventory order, into `owned`. One list is
// refilled for project after project, so its memory is allocated once.
void list_owned_paths(const InventoryMap& inventory, const ProjectFiles& project,
                      std::vector<std::string_view>& owned) {
    owned.clear();
    std::size_t at = project.whole.first;
    const auto take_until = [&](std::size_t end) {
        for (; at < end; ++at) owned.push_back((inventory.begin() + static_cast<std::ptrdiff_t>(at))->path);
    };
    for (const EntryRange& hole : project.holes) {
        take_until(hole.first);
        at = hole.last;
    }
    take_until(project.whole.last);
}

// The stretch of the inventory below `dir`, which holds the entry at
// `inside`. The paths below a directory lie together in bytewise order, and
// galloping out from one of them both ways costs a few steps for a small
// directory where a search of the whole inventory costs many.
EntryRange stretch_around(const InventoryMap& inventory, std::string_view dir, std::size_t inside) {
    if (dir.empty()) return {0, inventory.size()};
    const auto below = [&](const InventoryMap::Item& item) {
        return item.path.size() > dir.size() && item.path[dir.size()] == '/' && item.path.starts_with(dir);
    };
    const auto at = inventory.begin() + static_cast<std::ptrdiff_t>(inside);
    const auto first = gallop(std::make_reverse_iterator(at + 1), std::make_reverse_iterator(inventory.begin()), below);
    const auto past = gallop(at, inventory.end(), below);
    return {static_cast<std::size_t>(first.base() - inventory.begin()),
            static_cast<std::size_t>(past - inventory.begin())};
}

// By project, in the order of `survey.package_dirs`. A path belongs to the
// nearest directory, its own first, that holds any manifest; a project's
// files stop where a Python project inside it begins. The paths below a
// directory form one stretch of the bytewise inventory, so a project owns
// its stretch less those of the owners nearest below it, and no path is
// looked up on its own.
std::vector<ProjectFiles> assign_project_files(const FileSet& files, const InventorySurvey& survey) {
    constexpr std::size_t kNoProject = std::numeric_limits<std::size_t>::max();
    // The package directories are sorted: a search finds a project's index.
    // (A hash map of the directories would be no faster here, and names
    // made to collide in the standard hash would make it quadratic.)
    const auto project_at = [&](std::string_view dir) {
        const auto found = std::lower_bound(survey.package_dirs.begin(), survey.package_dirs.end(), dir);
        return found == survey.package_dirs.end() || *found != dir
                   ? kNoProject
                   : static_cast<std::size_t>(found - survey.package_dirs.begin());
    };

    // Each project's stretch, and the stretches of the owners nearest below
    // it, to be cut out. Every package directory is an owner.
    std::vector<ProjectFiles> by_project(survey.package_dirs.size());
    // Both lists are in order and every package directory is an owner: the
    // next package directory is the only one an owner can be.
    std::size_t next_project = 0;
    for (const OwnerDir& owner : survey.owner_dirs) {
        const EntryRange stretch = stretch_around(files.inventory, owner.dir, owner.entry);
        if (next_project < survey.package_dirs.size() && survey.package_dirs[next_project] == owner.dir) {
            by_project[next_project++].whole = stretch;
        }
        if (owner.dir.empty()) continue;
        const std::optional<std::size_t> above = survey.owners.nearest_member_along(parent_path(owner.dir));
        if (!above) continue;
        if (const std::size_t project = project_at(owner.dir.substr(0, *above)); project != kNoProject) {
            by_project[project].holes.push_back(stretch);
        }
    }
    // Directories and their stretches sort apart ("a-b/" before "a/").
    for (ProjectFiles& project : by_project) {
        std::sort(project.holes.begin(), project.holes.end(),
                  [](const EntryRange& a, const EntryRange& b) { return a.first < b.first; });
    }

    for (const std::string_view path : survey.project_files_by_name) {
        const std::size_t project = project_at(parent_path(path));
        if (project == kNoProject) continue;
        if (base_name(path) == "index.html") {
            by_project[project].index_html.emplace(path);
        } else {
            by_project[project].config_files.emplace_back(path);
        }
    }
    // Inventory order is bytewise, so each project's configuration files
    // are already in order.
    return by_project;
}

// The Node version pins of a directory are those of its nearest directory
// (itself included) that holds a version file, or of the root: every search
// passes over the directories in between. Projects of one monorepo mostly
// share the root's pins, which are then read once.
class NodePinsByDirectory {
public:
    NodePinsByDirectory(FileSet& files, const InventorySurvey& survey) : files_(files), survey_(survey) {}

    // The pins, kept here: a project that needs them copies them.
    const std::vector<VersionPin>& operator()(std::string_view dir) {
        const std::optional<std::size_t> holder = survey_.version_file_dirs.nearest_member_along(dir);
        if (!holder) return none_;
        dir = dir.substr(0, *holder);
        auto found = pins_.find(dir);
        if (found == pins_.end()) found = pins_.emplace(dir, node_version_pins(files_, dir)).first;
        return found->second;
    }

private:
    FileSet& files_;
    const InventorySurvey& survey_;
    const std::vector<VersionPin> none_;
    // Ordered, not hashed: directory names can be made to collide in the
    // standard string hash.
    std::map<std::string_view, std::vector<VersionPin>, std::less<>> pins_;
};

// `records` are sorted by `field` except that the first may be the root,
// written ".", which belongs among the others by its bytes.
template <typename Record>
void move_root_into_place(std::vector<Record>& records, std::string Record::*field) {
    if (records.empty() || records.front().*field != ".") return;
    const auto place = std::partition_point(records.begin() + 1, records.end(),
                                            [&](const Record& record) { return record.*field < "."; });
    std::rotate(records.begin(), records.begin() + 1, place);
}

std::string display_dir(std::string_view dir) { return dir.empty() ? std::string(".") : std::string(dir); }

struct WorkspaceRoot {
    std::set<std::string> manifests;
    std::set<std::string> patterns;
};

}  // namespace

bool is_config_file_name(std::string_view file_name, std::string_view stem) {
    constexpr std::string_view infix = ".config.";
    if (!file_name.starts_with(stem) || file_name.substr(stem.size(), infix.size()) != infix) return false;
    const std::string_view extension = file_name.substr(std::min(file_name.size(), stem.size() + infix.size()));
    return std::find(kConfigExtensions.begin(), kConfigExtensions.end(), extension) != kConfigExtensions.end();
}

NodeFindings detect_node_applications(FileSet& files, const std::vector<std::string>* python_application_dirs) {
    NodeFindings findings;
    std::vector<NodeProblem>& problems = findings.problems;
    const InventorySurvey survey = survey_inventory(files);

    // One record per package directory, in the directories' order; each
    // package.json is read in its place.
    std::vector<NodeProjectRecord>& projects = findings.projects;
    projects.resize(survey.package_dirs.size());
    std::vector<std::string> package_dirs;
    package_dirs.reserve(survey.package_dirs.size());
    std::vector<PackageManagerField> package_manager_fields;
    package_manager_fields.reserve(survey.package_dirs.size());
    for (std::size_t i = 0; i < projects.size(); ++i) {
        const std::string_view dir = survey.package_dirs[i];
        NodeProjectRecord& project = projects[i];
        project.dir = display_dir(dir);
        project.manifest_path = join_repository_path(dir, "package.json");
        const std::string& path = project.manifest_path;
        if (const std::optional<std::string> text = file_set_read(files, path)) {
            project.package_json = read_package_json(*text, path, problems);
        } else if (!file_set_is_requested(files, path)) {
            problems.push_back(make_problem(path, kUnreadablePackageJson));
        }
        package_dirs.emplace_back(dir);
        package_manager_fields.push_back({dir, &project.package_json.package_manager});
    }

    std::map<std::string, WorkspaceRoot> workspace_roots;
    for (std::size_t i = 0; i < projects.size(); ++i) {
        const PackageJson& record = projects[i].package_json;
        if (!record.declares_workspaces) continue;
        WorkspaceRoot& root = workspace_roots[package_dirs[i]];
        root.manifests.insert(projects[i].manifest_path);
        root.patterns.insert(record.workspace_patterns.begin(), record.workspace_patterns.end());
    }
    for (const std::string_view dir : survey.pnpm_workspace_dirs) {
        const std::string path = join_repository_path(dir, "pnpm-workspace.yaml");
        WorkspaceRoot& root = workspace_roots[std::string(dir)];
        root.manifests.insert(path);
        if (const std::optional<std::string> text = file_set_read(files, path)) {
            PnpmWorkspaceFile parsed = parse_pnpm_workspace_yaml(*text);
            root.patterns.insert(std::make_move_iterator(parsed.patterns.begin()),
                                 std::make_move_iterator(parsed.patterns.end()));
            messages_to_problems(parsed.messages, path, problems);
        } else if (!file_set_is_requested(files, path)) {
            problems.push_back(make_problem(path, kUnreadablePnpmWorkspace));
        }
    }

    std::vector<ProjectFiles> project_files = assign_project_files(files, survey);

    NodePinsByDirectory pins_of(files, survey);
    NodePackageManagers package_managers(files, package_manager_fields, survey.package_manager_files);
    std::vector<std::string_view> owned_paths;
    for (std::size_t i = 0; i < projects.size(); ++i) {
        const std::string_view dir = survey.package_dirs[i];
        NodeProjectRecord& project = projects[i];
        ProjectFiles& assigned = project_files[i];
        project.index_html = std::move(assigned.index_html);
        const bool has_index_html = project.index_html.has_value();
        // The version files are read for every project, described or not:
        // in an inventory a file read is a file requested, and the answer
        // asks for the same files either way.
        const std::vector<VersionPin>& version_pins = pins_of(dir);
        const bool described =
            python_application_dirs == nullptr || declares_node_application(project.package_json, has_index_html) ||
            std::binary_search(python_application_dirs->begin(), python_application_dirs->end(), project.dir);
        if (!described) continue;
        project.version_pins = version_pins;
        project.package_manager = package_managers.detect(dir);
        list_owned_paths(files.inventory, assigned, owned_paths);
        ProjectTechnologies technologies =
            detect_project_technologies(dir, project.package_json, owned_paths, assigned.config_files, has_index_html);
        project.config_files = std::move(assigned.config_files);
        project.language = std::move(technologies.language);
        project.technologies = std::move(technologies.technologies);
        project.vite = std::move(technologies.vite);
        project.inertia = std::move(technologies.inertia);
        project.evidence_texts = std::move(technologies.texts);
    }

    glob::TestBudget budget;
    for (auto& [dir, root] : workspace_roots) {
        NodeWorkspaceRecord workspace;
        workspace.root = display_dir(dir);
        workspace.manifests.assign(root.manifests.begin(), root.manifests.end());
        workspace.patterns.assign(root.patterns.begin(), root.patterns.end());
        WorkspaceExpansion expansion = expand_node_workspace_members(workspace.patterns, package_dirs, budget);
        messages_to_problems(expansion.messages, workspace.manifests.front(), problems);
        if (!expansion.untested.empty()) {
            problems.push_back(
                make_problem(workspace.manifests.front(), untested_globs_message(expansion.untested)));
            findings.expansion_cut = true;
        }
        workspace.members = std::move(expansion.members);
        workspace.unmatched = std::move(expansion.unmatched);
        workspace.package_manager = package_managers.detect(dir).decided;
        workspace.has_package_json = std::binary_search(package_dirs.begin(), package_dirs.end(), dir);
        findings.workspaces.push_back(std::move(workspace));
    }

    // The records came in map order, the root first as the empty path; as
    // "." it sorts where its byte falls among the other directories.
    move_root_into_place(findings.projects, &NodeProjectRecord::dir);
    move_root_into_place(findings.workspaces, &NodeWorkspaceRecord::root);
    std::sort(problems.begin(), problems.end());
    problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
    return findings;
}

}  // namespace vossik
