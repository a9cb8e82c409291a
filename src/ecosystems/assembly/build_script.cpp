#include <algorithm>
#include <array>
#include <utility>

#include "base/white_space.h"
#include "ecosystems/assembly/assembly.h"

namespace vossik {

namespace {

bool is_shell_blank(char c) { return c == ' ' || c == '\t'; }

// "NAME=value" as a shell reads a first word: the command then runs with
// NAME set in its environment, and NAME=value is not the program.
bool is_assignment(std::string_view word) {
    const std::size_t equals = word.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    const auto name_char = [](char c) {
        return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    const std::string_view name = word.substr(0, equals);
    return !(name[0] >= '0' && name[0] <= '9') && std::all_of(name.begin(), name.end(), name_char);
}

// A word that a shell would rewrite: pathname patterns, a tilde to expand,
// or the start of a comment.
bool shell_rewrites(std::string_view word) {
    return word.find_first_of("*?[") != std::string_view::npos || word.starts_with('~') || word.starts_with('#');
}

// The bytes of kShellMetacharacters, as a table: one look-up per byte of a
// command instead of a search of the set.
constexpr std::array<bool, 256> kIsShellMetacharacter = [] {
    std::array<bool, 256> table{};
    for (const char c : kShellMetacharacters) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// A shell metacharacter, or white space that a shell does not split at: the
// words alone would then differ from what the shell would run. Below 0x80
// the only such white space is LF, VT, FF and CR; a longer character is
// asked of the Unicode rule.
bool needs_a_shell(std::string_view command) {
    for (std::size_t i = 0; i < command.size(); ++i) {
        const auto byte = static_cast<unsigned char>(command[i]);
        if (kIsShellMetacharacter[byte]) return true;
        if (byte < 0x80 ? (byte >= '\n' && byte <= '\r') : unicode_white_space_length(command, i) != 0) return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<std::string>> build_script_argv(std::string_view command) {
    // A metacharacter means pipes, redirections, substitutions or quoting: the
    // words alone would run something other than what the shell would.
    if (needs_a_shell(command)) return std::nullopt;
    std::vector<std::string> argv;
    std::size_t start = 0;
    while (start < command.size()) {
        if (is_shell_blank(command[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < command.size() && !is_shell_blank(command[end])) ++end;
        const std::string_view word = command.substr(start, end - start);
        if (shell_rewrites(word) || (argv.empty() && is_assignment(word))) return std::nullopt;
        argv.emplace_back(word);
        start = end;
    }
    if (argv.empty()) return std::nullopt;
    return argv;
}

BuildScript make_build_script(std::string command, std::optional<PackageManager> package_manager,
                              std::optional<std::string> package_manager_version, SharedText manifest_path) {
    BuildScript script;
    script.name = "build";
    script.argv = build_script_argv(command);
    script.command = std::move(command);
    if (package_manager) script.package_manager_version = std::move(package_manager_version);
    script.package_manager = package_manager;
    script.source.path = std::move(manifest_path);
    return script;
}

}  // namespace vossik
