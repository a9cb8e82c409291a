// An entry that the inventory skipped or failed to read, with the reason.
#pragma once

#include <string>
#include <string_view>

namespace vossik {

// The one problem that makes the scan root itself unusable; the pipeline
// reports it apart from every other problem.
inline constexpr std::string_view kScanRootUnusable = "scan root does not exist or is not a directory";

// An ignore file whose rules were not all applied because the call had
// spent the work it may spend on matching ignore rules.
inline constexpr std::string_view kIgnoreRulesCut =
    "ignore rules not all applied: the matching work allowed for one call is spent";

struct FileProblem {
    std::string path;
    std::string message;

    friend bool operator==(const FileProblem&, const FileProblem&) = default;
};

}  // namespace vossik
