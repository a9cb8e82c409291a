// A scratch directory tree for walk tests, removed when the test ends.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vossik::testing {

// Makes a uniquely named directory under the system temp directory when constructed and removes
// all of it when destroyed. Copying is deleted, so only one object ever removes a given directory.
class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vossik-walk-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the pattern's own buffer with a unique name.
        root_ = ::mkdtemp(pattern.data());
    }
    ~TempTree() {
        std::error_code ignored;
        // Removal errors are ignored, so the destructor does not throw.
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path path(const std::string& relative) const { return root_ / relative; }

    // Creates any missing parent directories first, so a nested path such as "a/b/c.txt" works in
    // one call. content is written in binary mode.
    void file(const std::string& relative, const std::string& content = "x") const {
        std::filesystem::create_directories(path(relative).parent_path());
        std::ofstream(path(relative), std::ios::binary) << content;
    }
    void dir(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
    void link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_directories(path(relative).parent_path());
        // The target is stored as given, so a relative target resolves from the link's own
        // directory.
        std::filesystem::create_symlink(target, path(relative));
    }
    // The FIFO is created with mode 0644, subject to the umask.
    void fifo(const std::string& relative) const {
        std::filesystem::create_directories(path(relative).parent_path());
        ::mkfifo(path(relative).c_str(), 0644);
    }

private:
    std::filesystem::path root_;
};

}  // namespace vossik::testing
