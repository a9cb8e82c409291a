// Where the reader tests find the conformance suites (toml-test,
// JSONTestSuite): the directory named by the environment variable
// VOSSIK_CONFORMANCE_DIR, else ../shared/conformance; a relative path counts
// from the repository. A clone without the suites still passes its tests:
// those that need a suite are skipped with a message naming the variable.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vossik::testing {

inline std::filesystem::path conformance_dir() {
    const char* set = std::getenv("VOSSIK_CONFORMANCE_DIR");
    const std::filesystem::path dir = set != nullptr && *set != '\0' ? set : "../shared/conformance";
    return std::filesystem::path(VOSSIK_SOURCE_DIR) / dir;
}

// The directory of one suite ("toml", "json"), when it is there.
inline std::optional<std::filesystem::path> conformance_suite(std::string_view name) {
    const auto dir = conformance_dir() / name;
    if (!std::filesystem::is_directory(dir)) return std::nullopt;
    return dir;
}

inline std::string missing_suite(std::string_view name) {
    return "conformance suite '" + std::string(name) + "' not found under " + conformance_dir().string() +
           "; set VOSSIK_CONFORMANCE_DIR to the directory that holds it";
}

}  // namespace vossik::testing
