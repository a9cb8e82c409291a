// A set of repository directories that says which of them are one directory
// or lie above it. The ancestors of the asked directory are never built as
// paths of their own: a hash of each prefix is carried along the one path, so
// a directory of tens of thousands of components costs time in proportion to
// its length, not to its length squared, and the index holds no copy of its
// members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vossik {

class DirectoryIndex {
public:
    // Adds `directory` ("" or "." for the root). The index refers to the
    // text, which must outlive it.
    void insert(std::string_view directory);

    // The members that are `directory` itself or one of its ancestors, each
    // given as its length as a prefix of `directory` (0 for the root), from
    // the root down. "." counts as the root.
    std::vector<std::size_t> members_along(std::string_view directory) const;
    // The same into `members`, which is cleared first: a caller that asks
    // for every directory of a tree reuses one buffer.
    void members_along(std::string_view directory, std::vector<std::size_t>& members) const;

    // The last of those, the member nearest to `directory`, with nothing to
    // allocate: for callers that ask once per directory of a whole tree.
    std::optional<std::size_t> nearest_member_along(std::string_view directory) const;

    bool empty() const { return !root_ && count_ == 0; }

private:
    bool contains(std::string_view directory, std::uint64_t hash) const;
    // Calls `found` with the length of each member along `directory`, from
    // the root down.
    template <class Found>
    void visit_members_along(std::string_view directory, Found&& found) const;

    bool root_ = false;
    // The members other than the root, in open addressing: a table of at
    // most half-used slots, an empty text marking a free one. Inserting
    // allocates only when the table doubles, not once per member.
    struct Slot {
        std::uint64_t hash = 0;
        std::string_view directory;
    };
    // Puts `slot` in the first free slot from its hash on.
    void place(const Slot& slot);

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace vossik
