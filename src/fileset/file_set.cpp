#include "fileset/file_set.h"

namespace vossik {

std::variant<std::unique_ptr<FileSet>, std::string> build_inventory_file_set(
    std::vector<InventoryEntry> entries, ProvidedContents, std::vector<std::string>, std::optional<std::uint64_t>,
    std::uint64_t, std::optional<std::uint64_t>) {
    auto files = std::make_unique<FileSet>();
    files->entries = std::move(entries);
    return files;
}

}  // namespace vossik
