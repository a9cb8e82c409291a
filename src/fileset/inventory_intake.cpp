#include <algorithm>

#include "fileset/detail/file_rules.h"
#include "fileset/file_set.h"

namespace vossik {

namespace fd = fileset_detail;

std::optional<std::string> check_normalized_path(std::string_view path) {
    bool normalized = !path.empty() && path.front() != '/' && path.find('\\') == std::string_view::npos;
    for (std::size_t start = 0; normalized;) {
        const auto slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        normalized = !part.empty() && part != "." && part != "..";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (normalized) return std::nullopt;
    return "file paths must be normalized repository-relative POSIX paths: " + fd::quote_for_message(path);
}

std::variant<std::unique_ptr<FileSet>, std::string> build_inventory_file_set(
    std::vector<InventoryEntry>, ProvidedContents, std::vector<std::string>, std::optional<std::uint64_t>,
    std::uint64_t, std::optional<std::uint64_t>) {
    auto files = std::make_unique<FileSet>();
    files->mode = FileSetMode::inventory;
    return files;
}

}  // namespace vossik
