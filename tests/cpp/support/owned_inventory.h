// An analyze inventory whose texts the test owns, since a FileSet views the
// paths and contents it is built from. A file mapped to nothing is listed
// without its content, as a caller that has not sent it yet.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fileset/file_set.h"

namespace vossik::testing {

using Tree = std::map<std::string, std::optional<std::string>>;

struct OwnedInventory {
    explicit OwnedInventory(Tree files) : tree(std::move(files)) {
        std::vector<InventoryEntry> entries;
        std::vector<ProvidedContent> contents;
        for (const auto& [path, text] : tree) {
            entries.push_back({path, text ? text->size() : 10, false});
            if (text) contents.push_back({path, std::string_view(*text)});
        }
        auto built = build_inventory_file_set(std::move(entries), std::move(contents), {}, std::nullopt,
                                              kMaxDiskFileBytes, std::nullopt);
        file_set = std::move(std::get<std::unique_ptr<FileSet>>(built));
    }
    Tree tree;
    std::unique_ptr<FileSet> file_set;
};

}  // namespace vossik::testing
