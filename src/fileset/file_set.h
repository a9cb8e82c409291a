// The call's file inventory: every detector sees the repository through it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vossik {

// One item of `analyze`'s `files`.
struct InventoryEntry {
    std::string path;
    std::uint64_t size = 0;
    bool is_symlink = false;
};

struct FileSet {
    std::vector<InventoryEntry> entries;
};

// Path -> content; an absent content records that the caller passed None.
using ProvidedContents = std::map<std::string, std::optional<std::string>>;

// The inventory-mode FileSet of one `analyze` call, or the message that says
// why the inventory is inconsistent.
std::variant<std::unique_ptr<FileSet>, std::string> build_inventory_file_set(
    std::vector<InventoryEntry> entries, ProvidedContents contents, std::vector<std::string> script_patterns,
    std::optional<std::uint64_t> max_files, std::uint64_t max_file_bytes, std::optional<std::uint64_t> max_depth);

}  // namespace vossik
