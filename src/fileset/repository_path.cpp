/*
 * Joins a directory and a relative rest into one repository path, with "" and "." both taken as
 * the root.
 */
#include "fileset/repository_path.h"

namespace vossik {

std::string join_repository_path(std::string_view directory, std::string_view rest) {
    if (directory.empty() || directory == ".") return std::string(rest);
    if (rest.empty()) return std::string(directory);
    std::string path;
    // For ("src", "a.py") this reserves 3 + 1 + 4 bytes and gives "src/a.py".
    path.reserve(directory.size() + 1 + rest.size());
    path.append(directory);
    path.push_back('/');
    path.append(rest);
    return path;
}

}  // namespace vossik
