// Inventories of small Python trees and compact renderings of what the
// entrypoint analysis returns, shared by the tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ecosystems/python/frameworks/fastapi/entrypoint/entrypoint.h"
#include "fileset/file_set.h"
#include "../python/inventory.h"

namespace vossik::testing {

using Strings = std::vector<std::string>;

inline constexpr const char* kApp = "from fastapi import FastAPI\n\napp = FastAPI()\n";
inline constexpr const char* kNoApp = "import os\n";

// The inventory of an `analyze` call with these files and script patterns;
// the set shares ownership of the texts it views.
inline std::shared_ptr<FileSet> tree(const std::vector<TestFile>& list, std::vector<std::string> patterns = {}) {
    struct Owner {
        std::vector<TestFile> texts;
        std::unique_ptr<FileSet> files;
    };
    auto owner = std::make_shared<Owner>(Owner{list, nullptr});
    std::vector<InventoryEntry> entries;
    std::vector<ProvidedContent> contents;
    for (const TestFile& file : owner->texts) {
        entries.push_back({file.path, file.content ? file.content->size() : 10, false});
        if (file.content) contents.push_back({file.path, *file.content});
    }
    auto built = build_inventory_file_set(std::move(entries), std::move(contents), std::move(patterns), std::nullopt,
                                          kMaxDiskFileBytes, std::nullopt);
    if (auto* refused = std::get_if<std::string>(&built)) {
        ADD_FAILURE() << *refused;
        return std::make_shared<FileSet>();
    }
    owner->files = std::move(std::get<std::unique_ptr<FileSet>>(built));
    return std::shared_ptr<FileSet>(owner, owner->files.get());
}

// "module:attribute @import_root", with " factory" for a factory.
inline std::string describe(const ResolvedEntrypoint& entrypoint) {
    return entrypoint.module + ":" + entrypoint.attribute + " @" + entrypoint.import_root +
           (entrypoint.is_factory ? " factory" : "");
}

inline std::string describe(const std::optional<ResolvedEntrypoint>& entrypoint) {
    return entrypoint ? describe(*entrypoint) : "none";
}

// "CODE path", with ":line" for a span.
inline Strings codes(const std::vector<Diagnostic>& diagnostics) {
    Strings found;
    for (const Diagnostic& diagnostic : diagnostics) {
        std::string text = diagnostic.code + " " + diagnostic.path.value_or("-");
        if (diagnostic.span) text += ":" + std::to_string(diagnostic.span->start_line);
        found.push_back(std::move(text));
    }
    return found;
}

// "kind path | detail".
inline Strings details(const std::vector<Evidence>& evidence) {
    Strings found;
    for (const Evidence& entry : evidence) found.push_back(std::string(spelling(entry.kind)) + " " + entry.path + " | " + entry.detail);
    return found;
}

inline Strings requested(FileSet& files) {
    Strings paths;
    for (const FileRequest& request : file_set_requests(files)) paths.push_back(request.path);
    return paths;
}

}  // namespace vossik::testing
