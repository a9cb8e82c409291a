// A scratch directory for tests that need real files, removed at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vossik::testing {

// Copying is deleted because two copies would both remove the same directory.
class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vossik-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer in place, so the pattern must be a writable
        // string.
        root_ = ::mkdtemp(pattern.data());
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    // The error_code overload keeps the destructor from throwing if removal fails.
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& root() const { return root_; }

    // Creates any missing parent directories and writes the bytes unchanged in binary mode.
    // Returns the full path.
    std::filesystem::path write(std::string_view relative, std::string_view bytes) const {
        const auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    std::filesystem::path root_;
};

}  // namespace vossik::testing
