#include "ecosystems/node/package_json.h"

#include <algorithm>
#include <span>

#include "base/white_space.h"

namespace vossik {
namespace {

std::string backticked(std::string_view name, std::string_view rest) {
    std::string message = "`";
    message += name;
    message += "` ";
    message += rest;
    return message;
}

// The array that holds the workspace patterns, or null after reporting why
// there is none.
const json::Value* workspace_pattern_array(const json::Document& document,
                                           const json::Value& workspaces, std::string_view path,
                                           std::vector<NodeProblem>& problems) {
    if (workspaces.kind == json::Kind::array) return &workspaces;
    if (workspaces.kind == json::Kind::object) {
        const json::Value* packages = json::find_member(document, workspaces, "packages");
        if (packages == nullptr) {
            problems.push_back(
                make_problem(path, "`workspaces` object must contain a `packages` array"));
        } else if (packages->kind != json::Kind::array) {
            problems.push_back(make_problem(path, "`workspaces.packages` must be an array"));
        } else {
            return packages;
        }
        return nullptr;
    }
    problems.push_back(
        make_problem(path, "`workspaces` must be an array or an object with `packages`"));
    return nullptr;
}

void read_workspace_patterns(const json::Document& document, const json::Value* workspaces,
                             std::string_view path, std::vector<NodeProblem>& problems,
                             PackageJson& record) {
    if (workspaces == nullptr) return;
    record.declares_workspaces = true;
    const json::Value* array = workspace_pattern_array(document, *workspaces, path, problems);
    if (array == nullptr) return;
    std::size_t index = 0;
    for (const auto& item : json::children(document, *array)) {
        const std::string where = "`workspaces` pattern at index " + std::to_string(index++);
        if (item.value.kind != json::Kind::string) {
            problems.push_back(make_problem(path, where + " must be a string"));
            continue;
        }
        const std::string_view pattern = trim_unicode_white_space(item.value.text);
        if (pattern.empty()) {
            problems.push_back(make_problem(path, where + " is empty"));
            continue;
        }
        record.workspace_patterns.emplace_back(pattern);
    }
    auto& patterns = record.workspace_patterns;
    std::stable_sort(patterns.begin(), patterns.end());
    patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
}

// The root members read, found in one pass over the root's members (which
// come sorted by key) instead of a lookup per field.
struct RootMembers {
    const json::Value* name = nullptr;
    const json::Value* package_manager = nullptr;
    const json::Value* engines = nullptr;
    const json::Value* dependencies = nullptr;
    const json::Value* dev_dependencies = nullptr;
    const json::Value* optional_dependencies = nullptr;
    const json::Value* scripts = nullptr;
    const json::Value* workspaces = nullptr;
};

// Where a root member goes, or null for one not read. A switch on the
// length spares comparing most keys at all.
const json::Value** root_member_slot(RootMembers& found, std::string_view key) {
    switch (key.size()) {
        case 4: return key == "name" ? &found.name : nullptr;
        case 7: return key == "engines" ? &found.engines : key == "scripts" ? &found.scripts : nullptr;
        case 10: return key == "workspaces" ? &found.workspaces : nullptr;
        case 12: return key == "dependencies" ? &found.dependencies : nullptr;
        case 14: return key == "packageManager" ? &found.package_manager : nullptr;
        case 15: return key == "devDependencies" ? &found.dev_dependencies : nullptr;
        case 20: return key == "optionalDependencies" ? &found.optional_dependencies : nullptr;
        default: return nullptr;
    }
}

RootMembers find_root_members(const json::Document& document, const json::Value& root) {
    RootMembers found;
    for (const auto& member : json::children(document, root)) {
        if (const json::Value** slot = root_member_slot(found, member.key)) *slot = &member.value;
    }
    return found;
}

// The string of a field; null or absent gives nothing silently, any other
// non-string gives nothing and a problem.
std::optional<std::string> read_optional_string(const json::Value* value, std::string_view key,
                                                std::string_view path, std::vector<NodeProblem>& problems) {
    if (value == nullptr || value->kind == json::Kind::null) return std::nullopt;
    if (value->kind != json::Kind::string) {
        problems.push_back(make_problem(path, backticked(key, "must be a string")));
        return std::nullopt;
    }
    return std::string(value->text);
}

// The members of an object field, or none after reporting a non-object
// (null included); absent gives none silently.
std::span<const json::Member> object_members(const json::Document& document, const json::Value* value,
                                             std::string_view key, std::string_view path,
                                             std::vector<NodeProblem>& problems) {
    if (value == nullptr) return {};
    if (value->kind != json::Kind::object) {
        problems.push_back(make_problem(path, backticked(key, "must be an object")));
        return {};
    }
    return json::children(document, *value);
}

void report_non_string_member(std::string_view key, const json::Member& member, std::string_view path,
                              std::vector<NodeProblem>& problems) {
    std::string field(key);
    field += '.';
    field += member.key;
    problems.push_back(make_problem(path, backticked(field, "must be a string")));
}

// The string-valued entries of an object field; every other value, and a
// non-object, is reported.
TextMap read_string_map(const json::Document& document, const json::Value* value, std::string_view key,
                        std::string_view path, std::vector<NodeProblem>& problems) {
    TextMap entries;
    const auto members = object_members(document, value, key, path, problems);
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (const auto& member : members) {
        if (member.value.kind != json::Kind::string) continue;
        ++count;
        bytes += member.key.size() + member.value.text.size();
    }
    entries.reserve(count, bytes);
    // Members come sorted by key and unique, as the map keeps its entries.
    for (const auto& member : members) {
        if (member.value.kind != json::Kind::string) {
            report_non_string_member(key, member, path, problems);
            continue;
        }
        entries.append(member.key, member.value.text);
    }
    return entries;
}

// The "node" entry of "engines", reporting every entry that is not a string
// as a whole map of them would; only that one entry is kept.
std::optional<std::string> read_engines_node(const json::Document& document, const json::Value* value,
                                             std::string_view path, std::vector<NodeProblem>& problems) {
    std::optional<std::string> node;
    for (const auto& member : object_members(document, value, "engines", path, problems)) {
        if (member.value.kind != json::Kind::string) {
            report_non_string_member("engines", member, path, problems);
        } else if (member.key == "node") {
            node = std::string(member.value.text);
        }
    }
    return node;
}

}  // namespace

std::array<DependencySection, 3> dependency_sections(const PackageJson& package_json) {
    return {{
        {"dependencies", &package_json.dependencies},
        {"devDependencies", &package_json.dev_dependencies},
        {"optionalDependencies", &package_json.optional_dependencies},
    }};
}

std::size_t declaration_count(const PackageJson& package_json) {
    std::size_t count = 0;
    for (const auto& [section, entries] : dependency_sections(package_json)) count += entries->size();
    return count;
}

PackageJson read_package_json(std::string_view text, std::string_view path,
                              std::vector<NodeProblem>& problems) {
    PackageJson record;
    const json::ParseResult parsed = json::parse(text);
    if (parsed.error) {
        problems.push_back(make_problem(path, "invalid JSON: " + json::error_text(*parsed.error)));
        return record;
    }
    const json::Document& document = parsed.document;
    const json::Value& root = document.root;
    if (root.kind != json::Kind::object) {
        problems.push_back(make_problem(path, "package.json root must be an object"));
        return record;
    }
    // Fields are read, and their faults reported, in this order.
    const RootMembers members = find_root_members(document, root);
    record.name = read_optional_string(members.name, "name", path, problems);
    record.package_manager = read_optional_string(members.package_manager, "packageManager", path, problems);
    record.engines_node = read_engines_node(document, members.engines, path, problems);
    record.dependencies = read_string_map(document, members.dependencies, "dependencies", path, problems);
    record.dev_dependencies =
        read_string_map(document, members.dev_dependencies, "devDependencies", path, problems);
    record.optional_dependencies =
        read_string_map(document, members.optional_dependencies, "optionalDependencies", path, problems);
    record.scripts = read_string_map(document, members.scripts, "scripts", path, problems);
    read_workspace_patterns(document, members.workspaces, path, problems, record);
    record.valid = true;
    return record;
}

}  // namespace vossik
