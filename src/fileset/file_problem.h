// An entry that the inventory skipped or failed to read, with the reason.
#pragma once

#include <string>
#include <string_view>

namespace vossik {

// The one problem that makes the scan root itself unusable; the pipeline
// reports it apart from every other problem.
inline constexpr std::string_view kScanRootUnusable = "scan root does not exist or is not a directory";

struct FileProblem {
    std::string path;
    std::string message;

    friend bool operator==(const FileProblem&, const FileProblem&) = default;
};

}  // namespace vossik
