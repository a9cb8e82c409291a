/*
 * Gathers the declarations of one parsed pyproject.toml from the [project] lists,
 * [dependency-groups], and the uv, Poetry and PDM tool tables, in that order. Every reader goes
 * through Output, which binds the caller's list, the budget and the source path, so every text
 * reaches detail::declare the same way. The group string records where a declaration came from,
 * for example "optional:" + extra, "group:" + root, "poetry:group:" + name or "pdm:group:" + name.
 * The [dependency-groups] expansion shares one step counter across the whole table.
 */
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecosystems/python/norm/requirement.h"
#include "ecosystems/python/sources/dependency_sources.h"
#include "ecosystems/python/sources/detail/declare.h"

namespace vossik {
namespace {

using detail::declare;

// Where the declarations of one pyproject.toml go.
struct Output {
    // A reference to the caller's list, so the Output must not outlive it.
    std::vector<DeclaredDep>& list;
    DeclarationBudget& budget;
    std::string_view path;

    // The group is taken by value and moved into declare.
    void add(std::string_view text, std::string group) { declare(list, budget, text, std::move(group), path); }
};

// Each text of the list is added in order under the same group.
void declare_all(Output& out, const std::vector<std::string>& texts, const std::string& group) {
    for (const std::string& text : texts) out.add(text, group);
}

// The string elements of an array value; anything else gives nothing.
void declare_strings(Output& out, const TomlValue* value, const std::string& group) {
    // A missing key or a value that is not an array adds nothing, and elements that are not text
    // are skipped.
    if (value == nullptr || value->kind != TomlValue::Kind::array) return;
    for (const TomlValue& element : value->array)
        if (element.kind == TomlValue::Kind::text) out.add(element.text, group);
}

// One group with every group it includes, transitively. Each group is
// expanded at most once for `root`, which ends include cycles; the
// declarations all carry the name of `root`. `steps` is shared by every
// group of the table and bounds the whole expansion.
void expand_dependency_group(const TomlTable& groups, const std::string& root, std::size_t& steps, Output& out) {
    // Every entry is labelled with the root's name, even when it comes from an included group. For
    // example, root "test" including "lint" gives lint's entries "group:test".
    const std::string group = "group:" + root;
    std::set<std::string_view> expanded;
    std::vector<std::string_view> stack{root};
    while (!stack.empty()) {
        // Checked before each pop. Once the bound is reached, the cut is noted and this root
        // stops. Later roots reach the same check at once.
        if (steps >= kMaxDependencyGroupSteps) {
            detail::note_cut(out.budget, out.path, detail::dependency_group_steps_message());
            return;
        }
        const std::string_view name = stack.back();
        stack.pop_back();
        // A pop costs one step and each array element costs one more, so a group of 3 strings
        // costs 4 steps.
        ++steps;
        // A group seen before for this root still costs its step but is not expanded again. That
        // is what ends cycles such as a including b including a.
        if (!expanded.insert(name).second) continue;
        const TomlValue* value = groups.find(name);
        // An include that names a missing group, or a group that is not an array, is ignored
        // without a note.
        if (value == nullptr || value->kind != TomlValue::Kind::array) continue;
        for (const TomlValue& element : value->array) {
            if (++steps > kMaxDependencyGroupSteps) {
                detail::note_cut(out.budget, out.path, detail::dependency_group_steps_message());
                return;
            }
            if (element.kind == TomlValue::Kind::text) {
                out.add(element.text, group);
            } else if (element.kind == TomlValue::Kind::table) {
                const TomlValue* include = element.table.find("include-group");
                // Included names go on the stack, so expansion runs depth-first. A group included
                // by several roots is expanded once for each of them.
                if (include != nullptr && include->kind == TomlValue::Kind::text) stack.push_back(include->text);
            }
        }
    }
}

// An empty Poetry table is skipped before any lookup.
void collect_poetry(const TomlTable& poetry, Output& out) {
    if (poetry.entries.empty()) return;
    if (const TomlValue* main = poetry.find("dependencies"))
        collect_poetry_dependency_table(*main, "poetry:main", out.path, out.list, out.budget);
    if (const TomlValue* dev = poetry.find("dev-dependencies"))
        collect_poetry_dependency_table(*dev, "poetry:dev", out.path, out.list, out.budget);
    const TomlValue* groups = poetry.find("group");
    if (groups == nullptr || groups->kind != TomlValue::Kind::table) return;
    for (const TomlEntry& entry : groups->table.entries) {
        // Entries of tool.poetry.group that are not tables, or that have no "dependencies" key,
        // add nothing.
        if (entry.value.kind != TomlValue::Kind::table) continue;
        if (const TomlValue* deps = entry.value.table.find("dependencies"))
            collect_poetry_dependency_table(*deps, "poetry:group:" + entry.key, out.path, out.list, out.budget);
    }
}

// PDM's main "dependencies" array goes under "project". Each key of its "dev-dependencies" table
// becomes its own "pdm:group:" label.
void collect_pdm(const TomlValue& pdm, Output& out) {
    if (pdm.kind != TomlValue::Kind::table) return;
    declare_strings(out, pdm.table.find("dependencies"), "project");
    const TomlValue* dev = pdm.table.find("dev-dependencies");
    if (dev == nullptr || dev->kind != TomlValue::Kind::table) return;
    for (const TomlEntry& entry : dev->table.entries)
        declare_strings(out, &entry.value, "pdm:group:" + entry.key);
}

}  // namespace

std::vector<DeclaredDep> collect_pyproject_dependencies(const PyProject& pyproject, std::string_view path,
                                                        DeclarationBudget& budget) {
    std::vector<DeclaredDep> list;
    Output out{list, budget, path};
    if (pyproject.project) {
        if (pyproject.project->dependencies) declare_all(out, *pyproject.project->dependencies, "project");
        if (pyproject.project->optional_dependencies)
            for (const auto& [extra, texts] : *pyproject.project->optional_dependencies)
                declare_all(out, texts, "optional:" + extra);
    }
    if (pyproject.dependency_groups) {
        // One counter for the whole file, so kMaxDependencyGroupSteps bounds the sum over all
        // roots, not each root.
        std::size_t steps = 0;
        for (const TomlEntry& entry : pyproject.dependency_groups->entries)
            expand_dependency_group(*pyproject.dependency_groups, entry.key, steps, out);
    }
    // Without a tool table, only the [project] and [dependency-groups] declarations are returned.
    if (!pyproject.tool) return list;
    const ToolTable& tool = *pyproject.tool;
    if (tool.uv && tool.uv->dev_dependencies) declare_all(out, *tool.uv->dev_dependencies, "dev");
    if (tool.poetry) collect_poetry(*tool.poetry, out);
    if (tool.pdm) collect_pdm(*tool.pdm, out);
    return list;
}

void collect_poetry_dependency_table(const TomlValue& table, std::string_view group, std::string_view source_path,
                                     std::vector<DeclaredDep>& out, DeclarationBudget& budget) {
    if (table.kind != TomlValue::Kind::table) return;
    for (const TomlEntry& entry : table.table.entries) {
        // The "python" key is the interpreter constraint, not a package. It is compared after name
        // normalization, so spellings that normalize to "python" are skipped too.
        if (normalize_package_name(entry.key) == "python") continue;
        // Only the key is declared. The version string or inline table beside it is not read.
        declare(out, budget, entry.key, std::string(group), source_path);
    }
}

}  // namespace vossik
