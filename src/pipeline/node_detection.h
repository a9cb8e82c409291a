// What the Node detection hands to the pipeline. Until the Node ecosystem is
// attached, the detection finds nothing; the pipeline only reads how many
// projects there are and the (path, message) problems.
#pragma once

#include <string>
#include <vector>

#include "fileset/file_set.h"

namespace vossik {

struct NodeProjectRecord {
    std::string dir = ".";
};

struct NodeWorkspaceRecord {
    std::string root = ".";
};

struct NodeDetectionProblem {
    std::string path;
    std::string message;
};

struct NodeFindings {
    std::vector<NodeProjectRecord> projects;
    std::vector<NodeWorkspaceRecord> workspaces;
    std::vector<NodeDetectionProblem> problems;
};

NodeFindings detect_node_applications(FileSet& files);

}  // namespace vossik
