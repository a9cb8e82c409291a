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

std::vector<std::size_t> DirectoryIndex::members_along(std::string_view directory) const {
    directory = root_as_empty(directory);
    std::vector<std::size_t> members;
    if (root_) members.push_back(0);
    if (by_hash_.empty()) return members;
    std::uint64_t hash = kHashStart;
    for (std::size_t i = 0; i <= directory.size(); ++i) {
        if (i == directory.size() || directory[i] == '/') {
            if (i > 0 && contains(directory.substr(0, i), hash)) members.push_back(i);
            if (i == directory.size()) break;
        }
        hash = hash_step(hash, directory[i]);
    }
    return members;
}

}  // namespace vossik
