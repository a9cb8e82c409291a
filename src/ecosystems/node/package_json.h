// Reading one package.json into the fields the Node detection uses. Never
// fails: every fault becomes a problem and reading goes on.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/problems.h"
#include "ecosystems/node/text_map.h"
#include "json/json.h"

namespace vossik {

struct PackageJson {
    std::optional<std::string> name;
    std::optional<std::string> package_manager;
    std::optional<std::string> engines_node;
    TextMap dependencies;
    TextMap dev_dependencies;
    TextMap optional_dependencies;
    TextMap scripts;
    // Trimmed, sorted bytewise, without duplicates.
    std::vector<std::string> workspace_patterns;
    // The text parsed as JSON and its root is an object.
    bool valid = false;
    // The root object has a "workspaces" key, whatever its value.
    bool declares_workspaces = false;
};

// One section of declared packages: "dependencies", "devDependencies" or
// "optionalDependencies", with its entries.
struct DependencySection {
    std::string_view name;
    const TextMap* entries;
};

// The three sections in the order in which declarations are looked up and
// listed.
[[nodiscard]] std::array<DependencySection, 3> dependency_sections(const PackageJson& package_json);

// The number of entries in those sections together.
[[nodiscard]] std::size_t declaration_count(const PackageJson& package_json);

// `path` is the file's repository-relative path; problems are appended in
// the order the faults are met.
[[nodiscard]] PackageJson read_package_json(std::string_view text, std::string_view path,
                                            std::vector<NodeProblem>& problems);

}  // namespace vossik
