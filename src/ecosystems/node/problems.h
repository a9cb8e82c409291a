// Problems of the Node readers: (path, message) pairs that the pipeline
// reports against the file they came from.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace vossik {

struct NodeProblem {
    std::string path;
    std::string message;

    friend bool operator==(const NodeProblem&, const NodeProblem&) = default;
    friend std::strong_ordering operator<=>(const NodeProblem&, const NodeProblem&) = default;
};

[[nodiscard]] NodeProblem make_problem(std::string_view path, std::string_view message);

// Appends (path, message) for every message, in order.
void messages_to_problems(const std::vector<std::string>& messages, std::string_view path,
                          std::vector<NodeProblem>& problems);

}  // namespace vossik
