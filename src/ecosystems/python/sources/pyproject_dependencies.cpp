#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/python/norm/requirement.h"
#include "ecosystems/python/sources/dependency_sources.h"
#include "ecosystems/python/sources/detail/declare.h"

namespace vossik {
namespace {

using detail::declare;

void declare_all(std::vector<DeclaredDep>& out, const std::vector<std::string>& texts, const std::string& group,
                 std::string_view path) {
    for (const std::string& text : texts) declare(out, text, group, path);
}

// The string elements of an array value; anything else gives nothing.
void declare_strings(std::vector<DeclaredDep>& out, const TomlValue* value, const std::string& group,
                     std::string_view path) {
    if (value == nullptr || value->kind != TomlValue::Kind::array) return;
    for (const TomlValue& element : value->array)
        if (element.kind == TomlValue::Kind::text) declare(out, element.text, group, path);
}

// One group with every group it includes, transitively. Each group is
// expanded at most once for `root`, which ends include cycles; the
// declarations all carry the name of `root`. `steps` is shared by every
// group of the table and bounds the whole expansion.
void expand_dependency_group(const TomlTable& groups, const std::string& root, std::string_view path,
                             std::size_t& steps, std::vector<DeclaredDep>& out) {
    const std::string group = "group:" + root;
    std::set<std::string_view> expanded;
    std::vector<std::string_view> stack{root};
    while (!stack.empty() && steps < kMaxDependencyGroupSteps) {
        const std::string_view name = stack.back();
        stack.pop_back();
        ++steps;
        if (!expanded.insert(name).second) continue;
        const TomlValue* value = groups.find(name);
        if (value == nullptr || value->kind != TomlValue::Kind::array) continue;
        for (const TomlValue& element : value->array) {
            if (++steps > kMaxDependencyGroupSteps) return;
            if (element.kind == TomlValue::Kind::text) {
                declare(out, element.text, group, path);
            } else if (element.kind == TomlValue::Kind::table) {
                const TomlValue* include = element.table.find("include-group");
                if (include != nullptr && include->kind == TomlValue::Kind::text) stack.push_back(include->text);
            }
        }
    }
}

void collect_poetry(const TomlTable& poetry, std::string_view path, std::vector<DeclaredDep>& out) {
    if (poetry.entries.empty()) return;
    if (const TomlValue* main = poetry.find("dependencies"))
        collect_poetry_dependency_table(*main, "poetry:main", path, out);
    if (const TomlValue* dev = poetry.find("dev-dependencies"))
        collect_poetry_dependency_table(*dev, "poetry:dev", path, out);
    const TomlValue* groups = poetry.find("group");
    if (groups == nullptr || groups->kind != TomlValue::Kind::table) return;
    for (const TomlEntry& entry : groups->table.entries) {
        if (entry.value.kind != TomlValue::Kind::table) continue;
        if (const TomlValue* deps = entry.value.table.find("dependencies"))
            collect_poetry_dependency_table(*deps, "poetry:group:" + entry.key, path, out);
    }
}

void collect_pdm(const TomlValue& pdm, std::string_view path, std::vector<DeclaredDep>& out) {
    if (pdm.kind != TomlValue::Kind::table) return;
    declare_strings(out, pdm.table.find("dependencies"), "project", path);
    const TomlValue* dev = pdm.table.find("dev-dependencies");
    if (dev == nullptr || dev->kind != TomlValue::Kind::table) return;
    for (const TomlEntry& entry : dev->table.entries)
        declare_strings(out, &entry.value, "pdm:group:" + entry.key, path);
}

}  // namespace

std::vector<DeclaredDep> collect_pyproject_dependencies(const PyProject& pyproject, std::string_view path) {
    std::vector<DeclaredDep> out;
    if (pyproject.project) {
        if (pyproject.project->dependencies) declare_all(out, *pyproject.project->dependencies, "project", path);
        if (pyproject.project->optional_dependencies)
            for (const auto& [extra, texts] : *pyproject.project->optional_dependencies)
                declare_all(out, texts, "optional:" + extra, path);
    }
    if (pyproject.dependency_groups) {
        std::size_t steps = 0;
        for (const TomlEntry& entry : pyproject.dependency_groups->entries)
            expand_dependency_group(*pyproject.dependency_groups, entry.key, path, steps, out);
    }
    if (!pyproject.tool) return out;
    const ToolTable& tool = *pyproject.tool;
    if (tool.uv && tool.uv->dev_dependencies) declare_all(out, *tool.uv->dev_dependencies, "dev", path);
    if (tool.poetry) collect_poetry(*tool.poetry, path, out);
    if (tool.pdm) collect_pdm(*tool.pdm, path, out);
    return out;
}

void collect_poetry_dependency_table(const TomlValue& table, std::string_view group, std::string_view source_path,
                                     std::vector<DeclaredDep>& out) {
    if (table.kind != TomlValue::Kind::table) return;
    for (const TomlEntry& entry : table.table.entries) {
        if (normalize_package_name(entry.key) == "python") continue;
        declare(out, entry.key, std::string(group), source_path);
    }
}

}  // namespace vossik
