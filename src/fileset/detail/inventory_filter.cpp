/*
 * Decides which inventory paths survive pruning. The constructor builds a trie of directory nodes.
 * It marks each directory that holds a marker file and whose own name is prunable, then hangs each
 * .gitignore layer on its node, linked to the nearest layer above. keeps then walks a path's
 * directories, stopping at too-deep paths, always-pruned names and marked nodes, before asking the
 * gitignore verdicts. keeps reuses the levels it shares with the previous path, so consecutive
 * paths with common directories, as in sorted order, skip the repeated work.
 */
#include "fileset/detail/inventory_filter.h"

#include <algorithm>

#include "base/repo_path.h"
#include "fileset/detail/file_rules.h"
#include "fileset/pruned_directories.h"

namespace vossik::fileset_detail {

namespace {

// The directory D when `path` is D + "/" + a marker file and D's own name is
// one that a marker prunes.
std::optional<std::string_view> marked_directory(std::string_view path) {
    // A cheap check on the base name first, before trying each marker suffix.
    if (!may_mark_directory(path)) return std::nullopt;
    for (const std::string_view marker : kPruneMarkerFiles) {
        // The path must be longer than the marker and have a "/" right before it. For a marker
        // "M", "d/M" gives "d", but "M" alone or "xM" give nothing.
        if (path.size() <= marker.size() || !path.ends_with(marker) || path[path.size() - marker.size() - 1] != '/') {
            continue;
        }
        const std::string_view directory = path.substr(0, path.size() - marker.size() - 1);
        // Only the directory's own name decides whether it is marked, not the names above it.
        if (is_pruned_when_marked(base_name(directory))) return directory;
    }
    return std::nullopt;
}

// The top directory counts as one piece, like a directory directly below it.
std::size_t piece_count(std::string_view directory) {
    // "" and "a" both count 1 and "a/b" counts 2. So root-level and top-level ignore files sort
    // together, ordered by directory text.
    return 1 + static_cast<std::size_t>(std::count(directory.begin(), directory.end(), '/'));
}

}  // namespace

bool may_mark_directory(std::string_view path) {
    // Most paths end in a name that no marker ends with.
    const std::string_view name = base_name(path);
    return std::any_of(kPruneMarkerFiles.begin(), kPruneMarkerFiles.end(),
                       [&](std::string_view marker) { return name == base_name(marker); });
}

InventoryFilter::InventoryFilter(std::span<const InventoryEntry> items,
                                 std::vector<gitignore::IgnoreFile> ignore_files,
                                 std::optional<std::uint64_t> max_depth, gitignore::IgnoreBudget budget)
    : nodes_(1), max_depth_(max_depth), budget_(std::move(budget)) {
    for (const InventoryEntry& item : items) {
        // node_for creates every node on the way, so a marked directory always has a node for
        // keeps to find.
        if (const auto directory = marked_directory(item.path)) nodes_[node_for(*directory)].marked = true;
    }
    // Shallower directories first, so that each layer finds every layer
    // above it already in place.
    std::stable_sort(ignore_files.begin(), ignore_files.end(),
                     [](const gitignore::IgnoreFile& a, const gitignore::IgnoreFile& b) {
                         const std::string_view left = parent_path(a.path);
                         const std::string_view right = parent_path(b.path);
                         const std::size_t left_pieces = piece_count(left);
                         const std::size_t right_pieces = piece_count(right);
                         // Ties are broken by directory text. The stable sort keeps files of the
                         // same directory in their given order.
                         return left_pieces != right_pieces ? left_pieces < right_pieces : left < right;
                     });
    for (gitignore::IgnoreFile& file : ignore_files) add_layer(std::move(file));
}

void InventoryFilter::add_layer(gitignore::IgnoreFile file) {
    const std::string directory(parent_path(file.path));
    auto layer = std::make_unique<gitignore::IgnoreLayer>();
    // The length of the directory plus its slash: "a/b" gives 4 and the root gives 0.
    layer->prefix_length = directory.empty() ? 0 : directory.size() + 1;
    gitignore::add_ignore_file(*layer, gitignore::IgnoreSource::gitignore, std::move(file));
    // A layer that holds no ignore file after loading is dropped before any node is created for
    // it.
    if (!gitignore::has_ignore_files(*layer)) return;
    // The nearest layer above is the last one met on the way down.
    std::size_t node = kRoot;
    for (std::size_t start = 0; !directory.empty();) {
        // Each ancestor with a layer overwrites parent, so the last one is the nearest. The
        // directory's own node is never checked, since the loop moves down only after the check.
        if (nodes_[node].layer != nullptr) layer->parent = nodes_[node].layer;
        const auto slash = directory.find('/', start);
        node = node_for_child(node, std::string_view(directory).substr(start, slash == std::string::npos
                                                                                   ? slash
                                                                                   : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    nodes_[node].layer = layer.get();
    layers_.push_back(std::move(layer));
}

std::size_t InventoryFilter::node_for_child(std::size_t parent, std::string_view name) {
    // The new index is nodes_.size() before emplace_back, so the map entry and the pushed node
    // agree.
    auto [it, added] = children_.try_emplace({parent, std::string(name)}, nodes_.size());
    if (added) nodes_.emplace_back();
    return it->second;
}

std::size_t InventoryFilter::node_for(std::string_view directory) {
    std::size_t node = kRoot;
    // The empty directory is the root node.
    if (directory.empty()) return node;
    for (std::size_t start = 0;;) {
        const auto slash = directory.find('/', start);
        node = node_for_child(node, directory.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return node;
        start = slash + 1;
    }
}

std::optional<std::size_t> InventoryFilter::child(std::size_t parent, std::string_view name) const {
    // The lookup uses a string_view key and never adds a node, unlike node_for_child.
    const auto found = children_.find(std::pair<std::size_t, std::string_view>{parent, name});
    if (found == children_.end()) return std::nullopt;
    return found->second;
}

bool InventoryFilter::keeps(std::string_view path) {
    // Depth is the count of slashes. With a max_depth of 1, "a/b" is kept and "a/b/c" is rejected.
    if (max_depth_ && path_depth(path) > *max_depth_) return false;
    // The root level is built on the first call and stays at index 0 from then on.
    if (levels_.empty()) levels_.push_back(Level{0, kRoot, gitignore::top_directory_verdicts(nodes_[kRoot].layer)});

    // Keep the directories shared with the last path: those whose names and
    // the slash after them lie in the prefix the two paths share.
    const std::size_t common = common_prefix_length(path, last_path_);
    // The root level is always kept. After "a/b/x", the path "a/c/y" shares "a/", a common length
    // of 2. The level for "a" ends at 1 and is kept, while the level for "b" ends at 3 and is
    // dropped, so shared is 2.
    std::size_t shared = 1;
    while (shared < levels_.size() && levels_[shared].end < common) ++shared;
    levels_.resize(shared);
    last_path_ = path;

    // The walk starts after the last kept directory's slash, or at 0 when only the root is kept.
    for (std::size_t start = shared == 1 ? 0 : levels_.back().end + 1, slash = path.find('/', start);
         slash != std::string_view::npos; start = slash + 1, slash = path.find('/', start)) {
        const std::string_view name = path.substr(start, slash - start);
        // Always-pruned names reject the path before any ignore rule is consulted.
        if (is_always_pruned_directory(name)) return false;
        const Level& parent = levels_.back();
        // A directory with no node has no marker and no layer, and neither do its children.
        const std::optional<std::size_t> node = parent.node ? child(*parent.node, name) : std::nullopt;
        if (node && nodes_[*node].marked) return false;
        const gitignore::IgnoreLayer* own = node ? nodes_[*node].layer : nullptr;
        // An early return leaves only the levels of directories already entered. They are prefixes
        // of last_path_, so the next call can still reuse them.
        levels_.push_back(
            Level{slash, node, gitignore::enter_directory(parent.verdicts, path.substr(0, slash), own, budget_)});
    }

    // The path itself is judged as a file, against the verdicts of its innermost directory.
    return !gitignore::decide_with_parents(levels_.back().verdicts, path, false, budget_).ignored();
}

}  // namespace vossik::fileset_detail
