#include "fileset/directory_index.h"

#include <algorithm>

#include "base/repo_path.h"

namespace vossik {
namespace {

// FNV-1a, one byte at a time, so that the hash of every prefix of a path
// comes out of one pass over it.
constexpr std::uint64_t kHashStart = 14695981039346656037ull;
constexpr std::uint64_t hash_step(std::uint64_t hash, char byte) {
    return (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
}

// The first slot to probe for `hash` in a table of `size` slots, a power of
// two: the hash is mixed first, as texts that differ only in their last
// bytes differ little in the low bits of FNV-1a. Its high half is folded in
// before: the low bits of FNV-1a depend on the low bits of its state alone,
// so a tree can hold many thousand names made to agree there, and were the
// slot taken from them only, every such name would land in one cluster and
// each insertion would walk all the others.
std::size_t first_slot(std::uint64_t hash, std::size_t size) {
    return static_cast<std::size_t>(((hash ^ (hash >> 32)) * 0x9E3779B97F4A7C15ull) >> 32) & (size - 1);
}

}  // namespace

void DirectoryIndex::insert(std::string_view directory) {
    directory = root_as_empty(directory);
    if (directory.empty()) {
        root_ = true;
        return;
    }
    std::uint64_t hash = kHashStart;
    for (const char byte : directory) hash = hash_step(hash, byte);
    if (contains(directory, hash)) return;
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (!slot.directory.empty()) place(slot);
        }
    }
    place(Slot{hash, directory});
    ++count_;
}

void DirectoryIndex::place(const Slot& slot) {
    std::size_t at = first_slot(slot.hash, slots_.size());
    while (!slots_[at].directory.empty()) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = slot;
}

bool DirectoryIndex::contains(std::string_view directory, std::uint64_t hash) const {
    if (count_ == 0) return false;
    for (std::size_t at = first_slot(hash, slots_.size()); !slots_[at].directory.empty();
         at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at].hash == hash && slots_[at].directory == directory) return true;
    }
    return false;
}

template <class Found>
void DirectoryIndex::visit_members_along(std::string_view directory, Found&& found) const {
    directory = root_as_empty(directory);
    if (root_) found(std::size_t{0});
    if (count_ == 0) return;
    std::uint64_t hash = kHashStart;
    for (std::size_t i = 0; i <= directory.size(); ++i) {
        if (i == directory.size() || directory[i] == '/') {
            if (i > 0 && contains(directory.substr(0, i), hash)) found(i);
            if (i == directory.size()) break;
        }
        hash = hash_step(hash, directory[i]);
    }
}

std::vector<std::size_t> DirectoryIndex::members_along(std::string_view directory) const {
    std::vector<std::size_t> members;
    members_along(directory, members);
    return members;
}

void DirectoryIndex::members_along(std::string_view directory, std::vector<std::size_t>& members) const {
    members.clear();
    visit_members_along(directory, [&](std::size_t length) { members.push_back(length); });
}

std::optional<std::size_t> DirectoryIndex::nearest_member_along(std::string_view directory) const {
    std::optional<std::size_t> nearest;
    visit_members_along(directory, [&](std::size_t length) { nearest = length; });
    return nearest;
}

}  // namespace vossik
