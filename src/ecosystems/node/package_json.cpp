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

// The members of an object field; none for an absent field or a
// non-object.
std::span<const json::Member> object_members(const json::Document& document, const json::Value* value) {
    if (value == nullptr || value->kind != json::Kind::object) return {};
    return json::children(document, *value);
}

// Reports an object field that is present but no object (null included).
void check_object(const json::Value* value, std::string_view key, std::string_view path,
                  std::vector<NodeProblem>& problems) {
    if (value != nullptr && value->kind != json::Kind::object)
        problems.push_back(make_problem(path, backticked(key, "must be an object")));
}

void report_non_string_member(std::string_view key, const json::Member& member, std::string_view path,
                              std::vector<NodeProblem>& problems) {
    std::string field(key);
    field += '.';
    field += member.key;
    problems.push_back(make_problem(path, backticked(field, "must be a string")));
}

// An object field read into a map of its string-valued entries.
struct MapField {
    std::string_view key;
    const json::Value* value;
    TextMap* map;
};

// Reads the fields in order: every value that is not a string, and a
// non-object, is reported. The maps share one allocation.
template <std::size_t N>
void read_string_maps(const json::Document& document, const std::array<MapField, N>& fields,
                      std::string_view path, std::vector<NodeProblem>& problems) {
    std::array<TextMap::Reservation, N> reservations;
    for (std::size_t i = 0; i < N; ++i) {
        TextMap::Room room;
        for (const auto& member : object_members(document, fields[i].value)) {
            if (member.value.kind != json::Kind::string) continue;
            ++room.entries;
            room.bytes += member.key.size() + member.value.text.size();
        }
        reservations[i] = {fields[i].map, room};
    }
    TextMap::reserve_together(reservations);
    for (const auto& [key, value, map] : fields) {
        check_object(value, key, path, problems);
        // Members come sorted by key and unique, as the map keeps its entries.
        for (const auto& member : object_members(document, value)) {
            if (member.value.kind != json::Kind::string) {
                report_non_string_member(key, member, path, problems);
                continue;
            }
            map->append(member.key, member.value.text);
        }
    }
}

// The "node" entry of "engines", reporting every entry that is not a string
// as a whole map of them would; only that one entry is kept.
std::optional<std::string> read_engines_node(const json::Document& document, const json::Value* value,
                                             std::string_view path, std::vector<NodeProblem>& problems) {
    std::optional<std::string> node;
    check_object(value, "engines", path, problems);
    for (const auto& member : object_members(document, value)) {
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
    read_string_maps(document,
                     std::array<MapField, 4>{{
                         {"dependencies", members.dependencies, &record.dependencies},
                         {"devDependencies", members.dev_dependencies, &record.dev_dependencies},
                         {"optionalDependencies", members.optional_dependencies, &record.optional_dependencies},
                         {"scripts", members.scripts, &record.scripts},
                     }},
                     path, problems);
    read_workspace_patterns(document, members.workspaces, path, problems, record);
    record.valid = true;
    return record;
}

}  // namespace vossik
