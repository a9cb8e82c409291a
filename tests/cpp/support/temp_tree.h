// A scratch directory for tests that need real files, removed with all it
// holds when the object goes (unless kept for a look after a failure).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace vossik::testing {

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vossik-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), pattern);
        root_ = pattern;
    }
    ~TempTree() {
        if (kept_) return;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path path(std::string_view relative) const { return root_ / relative; }

    // Writes a file, making its directories, and returns its path.
    std::filesystem::path write(std::string_view relative, std::string_view bytes = "x") const {
        const auto at = path(relative);
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return at;
    }
    void dir(std::string_view relative) const { std::filesystem::create_directories(path(relative)); }
    void link(std::string_view relative, const std::filesystem::path& target) const {
        std::filesystem::create_directories(path(relative).parent_path());
        std::filesystem::create_symlink(target, path(relative));
    }
    void fifo(std::string_view relative) const {
        std::filesystem::create_directories(path(relative).parent_path());
        ::mkfifo(path(relative).c_str(), 0644);
    }

    // Leaves the tree in place, for a test that names it in its failure.
    void keep() { kept_ = true; }

private:
    std::filesystem::path root_;
    bool kept_ = false;
};

}  // namespace vossik::testing
