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
// a higher one ignores. Within one ignore file, the file is tested first, then
// its directories upward to that file's own directory.
bool InventoryFilter::keeps(std::string_view path) {
    if (max_depth_ && path_depth(path) > *max_depth_) return false;
    if (levels_.empty()) levels_.push_back(Level{{}, kRoot, 0, {}});

    // Keep the directories shared with the last path.
    std::size_t shared = 1;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos && shared < levels_.size();
         start = slash + 1, slash = path.find('/', start), ++shared) {
        if (levels_[shared].name != path.substr(start, slash - start)) break;
    }
    levels_.resize(shared);

    // The ignore files of a directory's ancestors, with where a path relative
    // to each one begins.
    struct Ignore {
        std::size_t level;
        const gitignore::Rules* rules;
        std::size_t relative_start;
    };
    std::vector<Ignore> ignores;
    const auto note_ignore_file = [&](std::size_t level) {
        const std::optional<std::size_t> node = levels_[level].node;
        if (node && nodes_[*node].rules) {
            ignores.push_back({level, nodes_[*node].rules, level == 0 ? 0 : levels_[level].text_end + 1});
        }
    };
    for (std::size_t level = 0; level < levels_.size(); ++level) note_ignore_file(level);

    for (std::size_t slash = path.find('/', start); slash != std::string_view::npos;
         start = slash + 1, slash = path.find('/', start)) {
        const std::string_view name = path.substr(start, slash - start);
        if (is_always_pruned_directory(name)) return false;
        const Level& parent = levels_.back();
        const std::optional<std::size_t> node = parent.node ? child(*parent.node, name) : std::nullopt;
        if (node && nodes_[*node].marked) return false;

        Level level{std::string(name), node, slash, {}};
        const std::size_t depth = levels_.size();
        for (std::size_t i = 0; i < ignores.size(); ++i) {
            const Ignore& ignore = ignores[i];
            const std::string_view relative = path.substr(ignore.relative_start, slash - ignore.relative_start);
            gitignore::Verdict verdict = gitignore::match(*ignore.rules, relative, true);
            if (verdict == gitignore::Verdict::none && ignore.level + 1 < depth) verdict = parent.inherited[i];
            level.inherited.push_back(verdict);
        }
        levels_.push_back(std::move(level));
        note_ignore_file(levels_.size() - 1);
    }

    gitignore::Verdict verdict = gitignore::Verdict::none;
    const Level& directory = levels_.back();
    for (std::size_t i = 0; i < ignores.size(); ++i) {
        const Ignore& ignore = ignores[i];
        gitignore::Verdict opinion = gitignore::match(*ignore.rules, path.substr(ignore.relative_start), false);
        if (opinion == gitignore::Verdict::none && ignore.level + 1 < levels_.size()) opinion = directory.inherited[i];
        if (opinion != gitignore::Verdict::none) verdict = opinion;
    }
    return verdict != gitignore::Verdict::ignored;
}

}  // namespace vossik::fileset_detail
