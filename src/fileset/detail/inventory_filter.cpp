#include "fileset/detail/inventory_filter.h"

#include "fileset/detail/file_rules.h"
#include "fileset/pruned_directories.h"

namespace vossik::fileset_detail {

namespace {

// The directory D when `path` is D + "/" + a marker file and D's own name is
// one that a marker prunes.
std::optional<std::string_view> marked_directory(std::string_view path) {
    for (const std::string_view marker : kPruneMarkerFiles) {
        if (path.size() <= marker.size() || !path.ends_with(marker) || path[path.size() - marker.size() - 1] != '/') {
            continue;
        }
        const std::string_view directory = path.substr(0, path.size() - marker.size() - 1);
        if (is_pruned_when_marked(base_name(directory))) return directory;
    }
    return std::nullopt;
}

}  // namespace

InventoryFilter::InventoryFilter(const std::vector<InventoryEntry*>& items, std::vector<IgnoreMatcher> matchers,
                                 std::optional<std::uint64_t> max_depth)
    : matchers_(std::move(matchers)), nodes_(1), max_depth_(max_depth) {
    for (const InventoryEntry* item : items) {
        if (const auto directory = marked_directory(item->path)) nodes_[node_for(*directory)].marked = true;
    }
    for (const IgnoreMatcher& matcher : matchers_) {
        // A file without a single rule has no opinion on anything.
        if (!matcher.rules.rules.empty()) nodes_[node_for(matcher.directory)].rules = &matcher.rules;
    }
}

std::size_t InventoryFilter::node_for(std::string_view directory) {
    std::size_t node = kRoot;
    if (directory.empty()) return node;
    for (std::size_t start = 0;;) {
        const auto slash = directory.find('/', start);
        const std::string_view name = directory.substr(start, slash == std::string_view::npos ? slash : slash - start);
        auto [it, added] = children_.try_emplace({node, std::string(name)}, nodes_.size());
        if (added) nodes_.emplace_back();
        node = it->second;
        if (slash == std::string_view::npos) return node;
        start = slash + 1;
    }
}

std::optional<std::size_t> InventoryFilter::child(std::size_t parent, std::string_view name) const {
    const auto found = children_.find(std::pair<std::size_t, std::string_view>{parent, name});
    if (found == children_.end()) return std::nullopt;
    return found->second;
}

// Ignore files apply from the top down, each deeper one that has an opinion
// overriding the verdict so far, so a nested ".gitignore" can re-include what
// a higher one ignores.
bool InventoryFilter::keeps(std::string_view path) const {
    if (max_depth_ && path_depth(path) > *max_depth_) return false;
    gitignore::Verdict verdict = gitignore::Verdict::none;
    const auto consult = [&](std::size_t node, std::size_t relative_start) {
        if (const gitignore::Rules* rules = nodes_[node].rules) {
            const auto opinion = gitignore::match_path_or_parents(*rules, path.substr(relative_start), false);
            if (opinion != gitignore::Verdict::none) verdict = opinion;
        }
    };
    std::optional<std::size_t> node = kRoot;
    consult(kRoot, 0);
    for (std::size_t start = 0, slash = path.find('/'); slash != std::string_view::npos;
         start = slash + 1, slash = path.find('/', start)) {
        const std::string_view name = path.substr(start, slash - start);
        if (is_always_pruned_directory(name)) return false;
        if (node) node = child(*node, name);
        if (!node) continue;
        if (nodes_[*node].marked) return false;
        consult(*node, slash + 1);
    }
    return verdict != gitignore::Verdict::ignored;
}

}  // namespace vossik::fileset_detail
