#include "ecosystems/node/package_json.h"

#include <algorithm>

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

void read_workspace_patterns(const json::Document& document, const json::Value& root,
                             std::string_view path, std::vector<NodeProblem>& problems,
                             PackageJson& record) {
    const json::Value* workspaces = json::find_member(document, root, "workspaces");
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

std::optional<std::string> read_optional_string_field(const json::Document& document,
                                                      const json::Value& object,
                                                      std::string_view key, std::string_view path,
                                                      std::vector<NodeProblem>& problems) {
    const json::Value* value = json::find_member(document, object, key);
    if (value == nullptr || value->kind == json::Kind::null) return std::nullopt;
    if (value->kind != json::Kind::string) {
        problems.push_back(make_problem(path, backticked(key, "must be a string")));
        return std::nullopt;
    }
    return std::string(value->text);
}

TextMap read_string_map_field(const json::Document& document, const json::Value& object, std::string_view key,
                              std::string_view path, std::vector<NodeProblem>& problems) {
    TextMap entries;
    const json::Value* value = json::find_member(document, object, key);
    if (value == nullptr) return entries;
    if (value->kind != json::Kind::object) {
        problems.push_back(make_problem(path, backticked(key, "must be an object")));
        return entries;
    }
    const auto members = json::children(document, *value);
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
            std::string field(key);
            field += '.';
            field += member.key;
            problems.push_back(make_problem(path, backticked(field, "must be a string")));
            continue;
        }
        entries.append(member.key, member.value.text);
    }
    return entries;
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
    record.name = read_optional_string_field(document, root, "name", path, problems);
    record.package_manager =
        read_optional_string_field(document, root, "packageManager", path, problems);
    const TextMap engines = read_string_map_field(document, root, "engines", path, problems);
    if (const auto node = engines.find("node")) record.engines_node = std::string(*node);
    record.dependencies = read_string_map_field(document, root, "dependencies", path, problems);
    record.dev_dependencies =
        read_string_map_field(document, root, "devDependencies", path, problems);
    record.optional_dependencies =
        read_string_map_field(document, root, "optionalDependencies", path, problems);
    record.scripts = read_string_map_field(document, root, "scripts", path, problems);
    read_workspace_patterns(document, root, path, problems, record);
    record.valid = true;
    return record;
}

}  // namespace vossik
