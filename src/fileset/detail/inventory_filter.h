// Which items of a caller's inventory go into the FileSet: the same pruning,
// ignore rules and depth bound that the walk of `scan` applies to a disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileset/file_set.h"
#include "gitignore/ignore_stack.h"

namespace vossik::fileset_detail {

// Whether an item of this path may mark its directory as one to prune (a
// virtual environment or an installed package), so that the filter must
// be given it.
[[nodiscard]] bool may_mark_directory(std::string_view path);

class InventoryFilter {
public:
    // `items`: the items that are not symbolic links and may mark their
    // directories (any others are passed over). `ignore_files`: the
    // ".gitignore" files read, each named by its path, within `budget`,
    // which the matching then spends.
    InventoryFilter(std::span<const InventoryEntry> items, std::vector<gitignore::IgnoreFile> ignore_files,
                    std::optional<std::uint64_t> max_depth, gitignore::IgnoreBudget budget);

    // Paths are best given in sorted order: the verdicts of the directories
    // that a path shares with the one before it are reused, so each directory
    // is matched against each ignore file above it once, not once per file.
    // The text of a path must stay in place until the next call, which
    // compares it with its own path instead of copying it.
    bool keeps(std::string_view path);

    // The ignore files whose rules were not all applied, in the order the
    // budget cut them.
    const std::vector<gitignore::CutIgnoreFile>& cut_ignore_files() const { return budget_.cut; }

private:
    // The directories that matter to the filter (those holding rules or a
    // virtual-environment marker, and their ancestors) as a flat tree keyed
    // by (parent node, component name). A path is then checked in one pass
    // over its components, however deep it is.
    struct Node {
        const gitignore::IgnoreLayer* layer = nullptr;
        bool marked = false;  // "env", "build" or "dist" holding a marker file
    };
    static constexpr std::size_t kRoot = 0;

    std::size_t node_for(std::string_view directory);
    std::size_t node_for_child(std::size_t parent, std::string_view name);
    std::optional<std::size_t> child(std::size_t parent, std::string_view name) const;
    void add_layer(gitignore::IgnoreFile file);

    std::vector<std::unique_ptr<gitignore::IgnoreLayer>> layers_;
    std::vector<Node> nodes_;
    struct ChildKeyLess {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            if (a.first != b.first) return a.first < b.first;
            return std::string_view(a.second) < std::string_view(b.second);
        }
    };
    std::map<std::pair<std::size_t, std::string>, std::size_t, ChildKeyLess> children_;
    std::optional<std::uint64_t> max_depth_;
    gitignore::IgnoreBudget budget_;

    // The directories of the last path judged, from the root down.
    struct Level {
        std::size_t end;                  // offset of the slash after its name in that path; 0 for the root
        std::optional<std::size_t> node;  // its node, when it has one
        gitignore::DirectoryVerdicts verdicts;
    };
    std::vector<Level> levels_;
    std::string_view last_path_;
};

}  // namespace vossik::fileset_detail
