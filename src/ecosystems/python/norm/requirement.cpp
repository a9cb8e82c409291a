/*
 * Splits a requirement text into its normalised package name, its bracketed extras and the trimmed
 * rest, and builds DeclaredDep records from it. parse_requirement_head does the splitting and
 * calls normalize_package_name for the name; make_declared_dep then cuts the rest at its first ";"
 * into specifier and markers.
 */
#include "ecosystems/python/norm/requirement.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/white_space.h"

namespace vossik {
namespace {

[[nodiscard]] bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[nodiscard]] bool is_name_separator(char c) { return c == '-' || c == '_' || c == '.'; }

// The characters that end a name; other white space stays in it (and then
// fails the character check).
constexpr std::string_view name_terminators = "\t !(;<=>@[~";

}  // namespace

std::optional<RequirementHead> parse_requirement_head(std::string_view text) {
    text = trim_unicode_white_space(text);
    // Requiring a letter or digit first turns away comment lines ("#"), option lines ("-r") and
    // paths that start with "." or "/".
    if (text.empty() || !is_ascii_alnum(text.front())) return std::nullopt;
    // With no terminator, find_first_of gives npos and the whole text is the name.
    const std::size_t name_end = std::min(text.find_first_of(name_terminators), text.size());
    const std::string_view name = text.substr(0, name_end);
    const bool plain = std::all_of(name.begin(), name.end(),
                                   [](char c) { return is_ascii_alnum(c) || is_name_separator(c); });
    if (!plain) return std::nullopt;

    RequirementHead head;
    head.name = normalize_package_name(name);
    std::string_view rest = trim_leading_unicode_white_space(text.substr(name_end));
    // An unclosed "[" is not read as extras; it stays in the remainder.
    const std::size_t close = rest.starts_with('[') ? rest.find(']') : std::string_view::npos;
    if (close != std::string_view::npos) {
        std::string_view list = rest.substr(1, close - 1);
        while (true) {
            const std::size_t comma = list.find(',');
            const std::string_view extra = trim_unicode_white_space(list.substr(0, comma));
            // For example, "pkg[a, ,b]" yields the extras "a" and "b".
            if (!extra.empty()) head.extras.emplace_back(extra);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        rest.remove_prefix(close + 1);
    }
    head.remainder = std::string(trim_unicode_white_space(rest));
    return head;
}

std::string normalize_package_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool in_separators = false;
    for (const char c : name) {
        if (is_name_separator(c)) {
            // Separators before the first letter are dropped, and a run collapses to one "-". For
            // example, "_Foo__Bar." builds "foo-bar-", and the loop after this one strips the
            // trailing "-".
            if (!in_separators && !out.empty()) out += '-';
            in_separators = true;
            continue;
        }
        in_separators = false;
        out += ascii_lower(c);
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

std::optional<DeclaredDep> make_declared_dep(std::string_view text, std::string group,
                                             std::string source_path) {
    std::optional<RequirementHead> head = parse_requirement_head(text);
    if (!head) return std::nullopt;
    DeclaredDep dep;
    dep.name = std::move(head->name);
    dep.raw = std::string(trim_unicode_white_space(text));
    const std::string_view remainder = head->remainder;
    // For example, "requests >=2 ; python_version<'3.8'" gives the specifier ">=2" and the markers
    // "python_version<'3.8'".
    if (const std::size_t semicolon = remainder.find(';'); semicolon != std::string_view::npos) {
        dep.specifier = std::string(trim_unicode_white_space(remainder.substr(0, semicolon)));
        dep.markers = std::string(trim_unicode_white_space(remainder.substr(semicolon + 1)));
    } else {
        // The remainder was already trimmed by parse_requirement_head.
        dep.specifier = head->remainder;
    }
    dep.extras = std::move(head->extras);
    dep.group = std::move(group);
    dep.source = SourceRef{std::move(source_path), std::nullopt};
    return dep;
}

}  // namespace vossik
