#include "fileset/directory_index.h"

#include "base/repo_path.h"

namespace vossik {
namespace {

// FNV-1a, one byte at a time, so that the hash of every prefix of a path
// comes out of one pass over it.
constexpr std::uint64_t kHashStart = 14695981039346656037ull;
constexpr std::uint64_t hash_step(std::uint64_t hash, char byte) {
    return (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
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
    if (!contains(directory, hash)) by_hash_.emplace(hash, directory);
}

bool DirectoryIndex::contains(std::string_view directory, std::uint64_t hash) const {
    const auto [first, last] = by_hash_.equal_range(hash);
    for (auto member = first; member != last; ++member) {
        if (member->second == directory) return true;
    }
    return false;
}

template <class Found>
void DirectoryIndex::visit_members_along(std::string_view directory, Found&& found) const {
    directory = root_as_empty(directory);
    if (root_) found(std::size_t{0});
    if (by_hash_.empty()) return;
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
