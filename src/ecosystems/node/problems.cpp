/*
 * Builds NodeProblem records, copying the viewed path and message into owned strings so they
 * outlive the caller's buffers.
 */
#include "ecosystems/node/problems.h"

namespace vossik {

NodeProblem make_problem(std::string_view path, std::string_view message) {
    return NodeProblem{std::string(path), std::string(message)};
}

void messages_to_problems(const std::vector<std::string>& messages, std::string_view path,
                          std::vector<NodeProblem>& problems) {
    for (const auto& message : messages) problems.push_back(make_problem(path, message));
}

}  // namespace vossik
