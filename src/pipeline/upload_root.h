// Where a scan starts: the scan root itself, or the enclosing workspace root
// that accepts it as a member, with the way up and the way back down.
#pragma once

#include <filesystem>
#include <string>

namespace vossik {

struct UploadRoot {
    std::filesystem::path walk_root;
    std::string upload_root = ".";
    std::string scan_origin = ".";
};

UploadRoot discover_upload_root(const std::filesystem::path& root, bool python, bool node);

}  // namespace vossik
