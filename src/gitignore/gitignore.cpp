#include "gitignore/gitignore.h"

#include "gitignore/detail/wildmatch.h"

namespace vossik::gitignore {

namespace {

// Trailing blanks end a rule unless a backslash escapes the first of them.
std::string_view trim_trailing_spaces(std::string_view line) {
    std::size_t keep = line.size();
    std::size_t first_space = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ') {
            if (first_space == std::string_view::npos) first_space = i;
        } else if (c == '\\') {
            ++i;
            if (i >= line.size()) return line;  // a lone final backslash keeps everything
            first_space = std::string_view::npos;
        } else {
            first_space = std::string_view::npos;
        }
    }
    if (first_space != std::string_view::npos) keep = first_space;
    return line.substr(0, keep);
}

// An anchored rule without its leading "/": the text matched against a
// path relative to the ignore file's directory.
std::string_view anchored_text(std::string_view pattern) {
    if (!pattern.empty() && pattern.front() == '/') pattern.remove_prefix(1);
    return pattern;
}

// "**/name" (anchored or not) matches "name" at any depth, exactly as the
// base-name rule "name" does when the name holds no "/": the name, or
// nothing when the rule is not of that form.
std::optional<std::string_view> base_name_after_any_directories(std::string_view pattern) {
    const std::string_view text = anchored_text(pattern);
    if (!text.starts_with("**/")) return std::nullopt;
    const std::string_view name = text.substr(3);
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    return name;
}

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> add_line(Rules& rules, std::string_view line, std::size_t line_number) {
    // Lines are C strings to git: nothing after a NUL byte counts.
    line = line.substr(0, line.find('\0'));
    if (line.empty() || line.front() == '#') return std::nullopt;
    line = trim_trailing_spaces(line);
    if (line.empty()) return std::nullopt;

    Rule rule;
    rule.text = std::string(line);
    rule.line = line_number;
    std::string_view pattern = line;
    if (pattern.front() == '!') {
        rule.negated = true;
        pattern.remove_prefix(1);
    }
    if (!pattern.empty() && pattern.back() == '/') {
        rule.directory_only = true;
        pattern.remove_suffix(1);
    }
    if (auto fault = detail::pattern_fault(pattern)) return fault;
    rule.pattern = std::string(pattern);
    rule.base_name_only = pattern.find('/') == std::string_view::npos;
    if (rule.base_name_only) {
        rule.matcher = detail::compile_matcher(pattern);
    } else if (const auto name = base_name_after_any_directories(pattern)) {
        rule.base_name_only = true;
        rule.matcher = detail::compile_matcher(*name);
    } else {
        rule.matcher = detail::compile_matcher(anchored_text(pattern));
    }
    const auto index = static_cast<std::uint32_t>(rules.rules.size());
    if (rule.base_name_only && rule.matcher.shape == detail::Shape::exact) {
        rules.plain_names[rule.matcher.prefix].push_back(index);
        // "!" alone names nothing and has no first byte.
        if (!rule.matcher.prefix.empty()) {
            rules.plain_name_starts.set(static_cast<unsigned char>(rule.matcher.prefix.front()));
        }
    } else {
        rules.patterned.push_back({index, rule.base_name_only, rule.directory_only, rule.matcher.min_length,
                                   rule.matcher.max_length, rule.matcher.required_bytes});
    }
    rules.rules.push_back(std::move(rule));
    return std::nullopt;
}

Rules parse_rules(std::string_view text, std::vector<LineError>& errors) {
    Rules rules;
    add_text(rules, text, errors);
    return rules;
}

void add_text(Rules& rules, std::string_view text, std::vector<LineError>& errors) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++line_number;
        if (auto fault = add_line(rules, line, line_number)) errors.push_back({line_number, std::move(*fault)});
    }
}

RuleMatch matching_rule(const Rules& rules, std::string_view path, bool is_directory, MatchBudget& budget) {
    const std::string_view base = base_name(path);
    std::uint64_t work = 0;
    // Takes the work done so far from the budget; false when it does not
    // cover it.
    const auto charge = [&] {
        if (work >= budget.remaining) {
            budget.remaining = 0;
            return false;
        }
        budget.remaining -= work;
        work = 0;
        return true;
    };
    const Rule* winner = nullptr;
    std::int64_t winner_index = -1;
    const bool may_be_named = !base.empty() && rules.plain_name_starts.test(static_cast<unsigned char>(base.front()));
    if (may_be_named) {
        work += detail::kRuleTestWork;
        if (!charge()) return {nullptr, true};
    }
    if (const auto named = may_be_named ? rules.plain_names.find(base) : rules.plain_names.end();
        named != rules.plain_names.end()) {
        for (auto it = named->second.rbegin(); it != named->second.rend(); ++it) {
            const Rule& rule = rules.rules[*it];
            if (rule.directory_only && !is_directory) continue;
            winner = &rule;
            winner_index = *it;
            break;
        }
    }
    // The bytes of the base name and of the path, each taken when a rule
    // first needs it.
    std::uint64_t base_bytes = 0;
    std::uint64_t path_bytes = 0;
    bool base_bytes_known = false;
    bool path_bytes_known = false;
    const auto bytes_of = [&](std::string_view text, std::uint64_t& bytes, bool& known) {
        if (!known) {
            for (const char byte : text) bytes |= detail::byte_bit(static_cast<unsigned char>(byte));
            work += text.size() / 8;
            known = true;
        }
        return bytes;
    };
    // Only a later line can overrule the plain name found above.
    for (auto it = rules.patterned.rbegin(); it != rules.patterned.rend() && it->index > winner_index; ++it) {
        if (it->directory_only && !is_directory) continue;
        const std::string_view text = it->base_name_only ? base : path;
        const std::uint64_t present = it->base_name_only ? bytes_of(base, base_bytes, base_bytes_known)
                                                         : bytes_of(path, path_bytes, path_bytes_known);
        work += detail::kRuleSkipWork;
        if ((it->required_bytes & ~present) != 0 || text.size() < it->min_length || text.size() > it->max_length) {
            if (!charge()) return {nullptr, true};
            continue;
        }
        const Rule& rule = rules.rules[it->index];
        const bool hit = detail::matches(rule.matcher, text, work);
        if (!charge()) return {nullptr, true};
        if (hit) {
            winner = &rule;
            break;
        }
    }
    return {winner, false};
}

const Rule* matching_rule(const Rules& rules, std::string_view path, bool is_directory) {
    MatchBudget unbounded;
    return matching_rule(rules, path, is_directory, unbounded).rule;
}

Verdict match(const Rules& rules, std::string_view path, bool is_directory) {
    return verdict_of(matching_rule(rules, path, is_directory));
}

Verdict match_path_or_parents(const Rules& rules, std::string_view path, bool is_directory) {
    Verdict verdict = match(rules, path, is_directory);
    while (verdict == Verdict::none) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos) break;
        path = path.substr(0, slash);
        verdict = match(rules, path, true);
    }
    return verdict;
}

}  // namespace vossik::gitignore
