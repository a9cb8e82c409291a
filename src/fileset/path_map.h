// A map from repository paths to values kept as one array in bytewise path
// order. A million-entry inventory then costs one allocation, not one per
// path: the path texts are either borrowed from whoever built the map (who
// keeps them alive and unchanged for the map's lifetime) or copied into
// storage the map owns.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vossik {

template <class Value>
class PathMap {
public:
    struct Item {
        std::string_view path;
        Value value;
    };
    using const_iterator = typename std::vector<Item>::const_iterator;

    PathMap() = default;
    PathMap(PathMap&&) = default;
    PathMap& operator=(PathMap&&) = default;
    // A copy would view the other map's texts.
    PathMap(const PathMap&) = delete;
    PathMap& operator=(const PathMap&) = delete;

    // Takes items whose paths are strictly ascending; their texts stay the
    // builder's.
    void adopt_sorted(std::vector<Item> items) { items_ = std::move(items); }

    // Adds a path (its text copied) in order; an existing path keeps its
    // value. Linear in the size: for small maps and tests.
    bool emplace(std::string_view path, Value value) {
        const auto at = std::lower_bound(items_.begin(), items_.end(), path, item_less);
        if (at != items_.end() && at->path == path) return false;
        items_.insert(at, Item{keep(path), std::move(value)});
        return true;
    }

    // Adds a path (its text copied) at the end, in any order; `restore_order`
    // must follow before the map is searched. Paths must not repeat.
    void append(std::string_view path, Value value) { items_.push_back(Item{keep(path), std::move(value)}); }
    void restore_order() {
        if (!std::is_sorted(items_.begin(), items_.end(), item_order)) {
            std::sort(items_.begin(), items_.end(), item_order);
        }
    }

    // A copy of `text` that lives as long as the map, for a value that views
    // text (tests and other small builders).
    std::string_view keep(std::string_view text) {
        if (text.empty()) return {};
        if (blocks_.empty() || blocks_.back().size - blocks_.back().used < text.size()) {
            const std::size_t size = std::max(kBlockBytes, text.size());
            blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(size), size, 0});
        }
        Block& block = blocks_.back();
        char* const start = block.bytes.get() + block.used;
        std::copy(text.begin(), text.end(), start);
        block.used += text.size();
        return {start, text.size()};
    }

    [[nodiscard]] const_iterator begin() const { return items_.begin(); }
    [[nodiscard]] const_iterator end() const { return items_.end(); }
    [[nodiscard]] std::size_t size() const { return items_.size(); }
    [[nodiscard]] bool empty() const { return items_.empty(); }

    [[nodiscard]] const_iterator lower_bound(std::string_view path) const {
        return std::lower_bound(items_.begin(), items_.end(), path, item_less);
    }
    [[nodiscard]] const_iterator find(std::string_view path) const {
        const auto at = lower_bound(path);
        return at != items_.end() && at->path == path ? at : items_.end();
    }
    [[nodiscard]] bool contains(std::string_view path) const { return find(path) != items_.end(); }
    // The value of `path`, to change in place, or null.
    [[nodiscard]] Value* value_of(std::string_view path) {
        const auto found = find(path);
        return found == items_.end() ? nullptr : &items_[static_cast<std::size_t>(found - items_.begin())].value;
    }
    [[nodiscard]] const Value& at(std::string_view path) const {
        const auto found = find(path);
        if (found == items_.end()) throw std::out_of_range("path not in map");
        return found->value;
    }

private:
    static bool item_less(const Item& item, std::string_view path) { return item.path < path; }
    static bool item_order(const Item& a, const Item& b) { return a.path < b.path; }

    // The copied texts, packed into blocks that never move: a walk of a
    // million files then makes a few dozen allocations for its paths, not
    // one per path, and frees them as quickly.
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };

    std::vector<Item> items_;
    std::vector<Block> blocks_;
};

}  // namespace vossik
