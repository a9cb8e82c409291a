#include "fileset/file_set.h"

namespace vossik {

std::optional<std::string> file_set_read(FileSet&, std::string_view) { return std::nullopt; }
std::vector<std::string> file_set_find_by_name(const FileSet&, std::string_view) { return {}; }
InventorySlice file_set_entries_under(const FileSet& files, std::string_view) {
    return {files.inventory.begin(), files.inventory.end()};
}
std::vector<std::string> file_set_script_hint_matches(const FileSet&, std::string_view) { return {}; }
bool file_set_is_requested(const FileSet&, std::string_view) { return false; }
void file_set_mark_wanted(FileSet&, std::string) {}
void file_set_enable_script_discovery(FileSet&) {}
bool file_set_needs_ignore_rules(const FileSet&) { return false; }
std::vector<FileRequest> file_set_requests(FileSet&) { return {}; }
std::optional<std::string> read_file_capped(const std::filesystem::path&) { return std::nullopt; }
std::optional<std::string> check_normalized_path(std::string_view) { return std::nullopt; }

std::variant<std::unique_ptr<FileSet>, std::string> build_inventory_file_set(
    std::vector<InventoryEntry>, ProvidedContents, std::vector<std::string>, std::optional<std::uint64_t>,
    std::uint64_t, std::optional<std::uint64_t>) {
    auto files = std::make_unique<FileSet>();
    files->mode = FileSetMode::inventory;
    return files;
}

}  // namespace vossik
