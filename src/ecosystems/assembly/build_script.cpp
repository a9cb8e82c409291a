#include <utility>

#include "base/white_space.h"
#include "ecosystems/assembly/assembly.h"

namespace vossik {

std::optional<std::vector<std::string>> build_script_argv(std::string_view command) {
    // A metacharacter means pipes, redirections, substitutions or quoting: the
    // words alone would run something other than what the shell would.
    if (command.find_first_of(kShellMetacharacters) != std::string_view::npos) return std::nullopt;
    std::vector<std::string> argv;
    std::string_view rest = command;
    while (true) {
        rest = trim_leading_unicode_white_space(rest);
        if (rest.empty()) break;
        std::size_t end = 1;
        while (end < rest.size() && unicode_white_space_length(rest, end) == 0) ++end;
        argv.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    if (argv.empty()) return std::nullopt;
    return argv;
}

BuildScript make_build_script(std::string command, std::optional<std::string> package_manager,
                              std::optional<std::string> package_manager_version, std::string manifest_path) {
    BuildScript script;
    script.name = "build";
    script.argv = build_script_argv(command);
    script.command = std::move(command);
    if (package_manager) script.package_manager_version = std::move(package_manager_version);
    script.package_manager = std::move(package_manager);
    script.source.path = std::move(manifest_path);
    return script;
}

}  // namespace vossik
