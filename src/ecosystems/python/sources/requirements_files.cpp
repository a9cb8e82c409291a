#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/lines.h"
#include "base/repo_path.h"
#include "base/white_space.h"
#include "ecosystems/python/sources/dependency_sources.h"
#include "ecosystems/python/sources/detail/declare.h"

namespace vossik {
namespace {

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A backslash right before a line feed continues the line: both become one
// blank. A backslash before CR LF is left alone.
std::string join_continued_lines(std::string_view text) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            joined.push_back(' ');
            ++i;
        } else {
            joined.push_back(text[i]);
        }
    }
    return joined;
}

// The file named by an include line ("-r name", "--requirement name"), or
// nothing for any other line.
std::optional<std::string_view> included_name(std::string_view line) {
    for (const std::string_view prefix : {std::string_view("-r "), std::string_view("--requirement ")})
        if (line.starts_with(prefix)) return trim_unicode_white_space(line.substr(prefix.size()));
    return std::nullopt;
}

// An option line names a package only through "#egg=name".
std::optional<std::string_view> egg_name(std::string_view line) {
    constexpr std::string_view kEgg = "#egg=";
    const std::size_t at = line.find(kEgg);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view name = line.substr(at + kEgg.size());
    name = name.substr(0, name.find(kEgg));
    return name.substr(0, name.find_first_of("& "));
}

}  // namespace

std::string requirements_file_group(std::string_view normalized_path) {
    const std::string_view name = base_name(normalized_path);
    std::string word;
    const auto is_dev_word = [](const std::string& w) {
        return w == "dev" || w == "doc" || w == "docs" || w == "lint" || w == "test" || w == "tests";
    };
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && is_ascii_alnum(name[i])) {
            const char c = name[i];
            word.push_back(ascii_lower(c));
            continue;
        }
        if (is_dev_word(word)) return "group:" + std::string(normalized_path);
        word.clear();
    }
    return "project";
}

void parse_requirements_files(FileSet& files, const std::vector<std::string>& paths, std::vector<DeclaredDep>& out,
                              DeclarationBudget& budget) {
    std::set<std::string, std::less<>> visited;
    for (const std::string& path : paths) parse_requirements_file(files, path, 0, out, visited, budget);
}

void parse_requirements_file(FileSet& files, std::string_view path, int depth, std::vector<DeclaredDep>& out,
                             std::set<std::string, std::less<>>& visited, DeclarationBudget& budget) {
    if (depth > kMaxRequirementsIncludeDepth) return;
    // The result never leaves the root: a ".." at the top is dropped.
    const std::string normalized = normalize_path(path).path;
    if (!visited.insert(normalized).second) return;
    // With nothing left, a file is not even read: reading it could only
    // record a request for content that would be dropped.
    if (budget.declarations_left == 0 || budget.bytes_left == 0) {
        if (files.inventory.contains(normalized)) detail::note_budget_spent(budget, normalized);
        return;
    }
    const std::optional<std::string> text = file_set_read(files, normalized);
    if (!text || !charge_declaration_text(budget, normalized, text->size())) return;
    const std::string group = requirements_file_group(normalized);
    const auto declare = [&](std::string_view requirement) { detail::declare(out, budget, requirement, group, normalized); };
    const std::string_view directory = parent_path(normalized);

    // Lines end as pip ends them, a lone CR included.
    for_each_line(join_continued_lines(*text), [&](std::string_view line) {
        line = trim_unicode_white_space(line.substr(0, line.find(" #")));
        if (line.empty() || line.starts_with('#')) return true;
        if (const auto name = included_name(line)) {
            parse_requirements_file(files, join_repository_path(directory, *name), depth + 1, out, visited, budget);
        } else if (line.starts_with('-')) {
            if (const auto egg = egg_name(line)) declare(*egg);
        } else {
            declare(line);
        }
        return true;
    }, LineEnds::any);
}

}  // namespace vossik
