// Node detection over the inventory: one project per directory holding a
// package.json, and one workspace root per directory whose package.json
// declares workspaces or which holds a pnpm-workspace.yaml. Only package.json
// and pnpm-workspace.yaml files are read; lock files, configuration files,
// index.html and sources count by their presence alone. Whatever goes wrong
// becomes a (path, message) problem; nothing here builds a diagnostic.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/package_json.h"
#include "ecosystems/node/package_manager.h"
#include "ecosystems/node/technologies.h"
#include "ecosystems/node/problems.h"
#include "fileset/file_set.h"
#include "model/records.h"

namespace vossik {

struct NodeProjectRecord {
    std::string dir = ".";  // "." for the root
    std::string manifest_path = "package.json";
    // The package.json as read; the empty record when it could not be read.
    PackageJson package_json;
    PackageManagerFinding package_manager;
    std::vector<VersionPin> version_pins;
    // Configuration files lying directly in `dir`, bytewise; views of the
    // inventory's paths.
    std::vector<std::string_view> config_files;
    std::optional<std::string> index_html;
    NodeLanguageSummary language;
    std::vector<NodeTechnology> technologies;  // by name
    NodeViteSummary vite;
    NodeInertiaSummary inertia;
    // The texts that the evidence views besides the inventory's paths.
    EvidenceTexts evidence_texts;
};

struct NodeWorkspaceRecord {
    std::string root = ".";  // "." for the root
    // The package.json that declares workspaces and the pnpm-workspace.yaml
    // that made `root` a workspace root, bytewise.
    std::vector<std::string> manifests;
    std::vector<std::string> patterns;  // union of their patterns, bytewise, unique
    std::vector<std::string> members;   // the top directory as the empty text
    std::vector<std::string> unmatched;
    std::optional<PackageManagerDecision> package_manager;
    bool has_package_json = false;
};

// The evidence and configuration files of the projects view the inventory's
// paths: the findings are valid while the FileSet they came from lives.
struct NodeFindings {
    std::vector<NodeProjectRecord> projects;      // by dir, bytewise
    std::vector<NodeWorkspaceRecord> workspaces;  // by root, bytewise
    std::vector<NodeProblem> problems;            // by (path, message), unique
    // Member expansion ran out of its budget: some workspace members may be
    // missing, and a problem says which patterns were left untested.
    bool expansion_cut = false;
};

// Reading a file may record a file request (inventory mode); a file whose
// request is pending is not reported as unreadable.
//
// `python_application_dirs`, when given, are the directories where Python
// applications lie ("." for the root), bytewise. A project that makes no
// application of its own and lies in none of them can only be dropped when
// applications are assembled (in a monorepo, most of its libraries): its
// record then holds its directory, manifest, package.json and index.html,
// and nothing is detected for it.
// Without it every project is described whole.
[[nodiscard]] NodeFindings detect_node_applications(FileSet& files,
                                                    const std::vector<std::string>* python_application_dirs = nullptr);

// Whether `file_name` is "{stem}.config.{js,mjs,cjs,ts,mts,cts}", exactly.
[[nodiscard]] bool is_config_file_name(std::string_view file_name, std::string_view stem);

}  // namespace vossik
