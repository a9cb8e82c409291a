#include "pipeline/version_files/version_files.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <tuple>
#include <utility>

#include "base/lines.h"
#include "base/repo_path.h"
#include "base/white_space.h"

namespace vossik {
namespace {

constexpr std::string_view kToolVersionsFile = ".tool-versions";
constexpr std::string_view kNodeVersionFile = ".node-version";
constexpr std::string_view kNvmrcFile = ".nvmrc";
constexpr std::string_view kPythonVersionFile = ".python-version";


// The tokens of one line (without its line end), after cutting at "#".
std::vector<std::string_view> line_tokens(std::string_view line) {
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::size_t ws = unicode_white_space_length(line, i)) {
            i += ws;
            continue;
        }
        std::size_t start = i;
        while (i < line.size() && unicode_white_space_length(line, i) == 0) ++i;
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// A version holds no control character (C0, DEL or C1; the white-space ones
// already separate tokens). A NUL or an escape in a pin is no version any
// tool would install, and would reach the caller as part of the value. The
// text is valid UTF-8, so C1 controls are exactly the pairs C2 80..C2 9F.
bool is_acceptable_version(std::string_view token) {
    for (std::size_t i = 0; i < token.size(); ++i) {
        const auto byte = static_cast<unsigned char>(token[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (byte == 0xC2 && i + 1 < token.size() && static_cast<unsigned char>(token[i + 1]) < 0xA0) return false;
    }
    return true;
}

// Appends a pin for `token` unless the token is refused.
void add_pin(std::vector<VersionPin>& pins, const std::string& path, std::string_view token) {
    if (is_acceptable_version(token)) pins.push_back(VersionPin{path, std::string(token)});
}

void append(std::vector<VersionPin>& pins, std::vector<VersionPin> more) {
    std::move(more.begin(), more.end(), std::back_inserter(pins));
}

void sort_and_dedup(std::vector<VersionPin>& pins) {
    std::sort(pins.begin(), pins.end(), [](const VersionPin& a, const VersionPin& b) {
        return std::tie(a.source, a.value) < std::tie(b.source, b.value);
    });
    pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
}

}  // namespace

std::vector<std::string_view> holders_nearest_first(const FileSet& files, std::string_view dir,
                                                    std::string_view file_name) {
    dir = root_as_empty(dir);
    const std::vector<std::size_t> lengths = file_set_holders_of(files, file_name).members_along(dir);
    std::vector<std::string_view> holders;
    holders.reserve(lengths.size());
    for (auto length = lengths.rbegin(); length != lengths.rend(); ++length) holders.push_back(dir.substr(0, *length));
    return holders;
}

std::vector<std::string> comment_stripped_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    for_each_line(text, [&](std::string_view line) {
        for (std::string_view token : line_tokens(line)) tokens.emplace_back(token);
        return true;
    });
    return tokens;
}

std::vector<VersionPin> read_version_file_pins(FileSet& files, std::string_view app_dir,
                                               std::string_view file_name) {
    std::vector<VersionPin> pins;
    const std::vector<std::string_view> holders = holders_nearest_first(files, app_dir, file_name);
    if (holders.empty()) return pins;
    // The nearest file decides, even when it cannot be read yet.
    const std::string path = join_repository_path(holders.front(), file_name);
    if (std::optional<std::string> text = file_set_read(files, path)) {
        for (const std::string& token : comment_stripped_tokens(*text)) add_pin(pins, path, token);
    }
    return pins;
}

std::vector<VersionPin> tool_versions_pins(FileSet& files, std::string_view app_dir,
                                           const std::vector<std::string_view>& tools) {
    std::vector<VersionPin> pins;
    for (const std::string_view dir : holders_nearest_first(files, app_dir, kToolVersionsFile)) {
        const std::string path = join_repository_path(dir, kToolVersionsFile);
        std::optional<std::string> text = file_set_read(files, path);
        if (!text) return pins;
        bool found = false;
        for_each_line(*text, [&](std::string_view line) {
            const std::vector<std::string_view> tokens = line_tokens(line);
            if (tokens.empty() || std::find(tools.begin(), tools.end(), tokens.front()) == tools.end()) {
                return true;
            }
            for (std::size_t i = 1; i < tokens.size(); ++i) add_pin(pins, path, tokens[i]);
            found = true;
            return false;
        });
        if (found) return pins;
    }
    return pins;
}

// The version files of an ecosystem are looked up for every application; their
// holders are found in one pass over the inventory, not one per name. Each
// ecosystem asks only for its own names: one that has already handed its
// holders over then costs no pass at all.
std::vector<VersionPin> node_version_pins(FileSet& files, std::string_view app_dir) {
    file_set_index_holders(files, {kNodeVersionFile, kNvmrcFile, kToolVersionsFile});
    std::vector<VersionPin> pins = read_version_file_pins(files, app_dir, kNodeVersionFile);
    append(pins, read_version_file_pins(files, app_dir, kNvmrcFile));
    append(pins, tool_versions_pins(files, app_dir, {"node", "nodejs"}));
    sort_and_dedup(pins);
    return pins;
}

std::vector<VersionPin> python_version_pins(FileSet& files, std::string_view app_dir) {
    file_set_index_holders(files, {kPythonVersionFile, kToolVersionsFile});
    std::vector<VersionPin> pins = read_version_file_pins(files, app_dir, kPythonVersionFile);
    append(pins, tool_versions_pins(files, app_dir, {"python"}));
    sort_and_dedup(pins);
    return pins;
}

}  // namespace vossik
