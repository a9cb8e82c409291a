// An entry that the inventory skipped or failed to read, with the reason.
#pragma once

#include <string>

namespace vossik {

struct FileProblem {
    std::string path;
    std::string message;

    friend bool operator==(const FileProblem&, const FileProblem&) = default;
};

}  // namespace vossik
