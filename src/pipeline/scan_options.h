// The validated options of one `scan` call, as the module hands them over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vossik {

struct ScanOptions {
    std::optional<std::uint64_t> max_files;
    std::optional<std::uint64_t> max_depth;
    std::vector<std::string> extra_ignore_files;
    std::optional<std::string> application_dir;
    std::optional<std::string> entrypoint;
    bool python = true;
    bool node = true;
    bool follow_symlinks = false;
};

}  // namespace vossik
