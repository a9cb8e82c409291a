// Inventory-mode file sets built from a list of files, for the Python tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileset/file_set.h"

namespace vossik::testing {

// A file of the inventory; without content it is listed but not provided, so
// reading it records a file request.
struct TestFile {
    std::string path;
    std::optional<std::string> content;
};

inline std::unique_ptr<FileSet> inventory(const std::vector<TestFile>& list) {
    auto files = std::make_unique<FileSet>();
    files->mode = FileSetMode::inventory;
    for (const TestFile& file : list) {
        files->inventory.emplace(file.path, file.content ? file.content->size() : 10);
        if (file.content) files->contents.emplace(file.path, files->contents.keep(*file.content));
    }
    return files;
}

}  // namespace vossik::testing
