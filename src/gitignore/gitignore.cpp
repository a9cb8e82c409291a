#include "gitignore/gitignore.h"

#include <algorithm>

#include "base/repo_path.h"
#include "base/utf8.h"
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

// Calls `visit(line, number)` for each line of an ignore file: lines end at
// LF, with one CR before it dropped, a last line without LF included (git
// reads it as if it had one).
template <class Visit>
void for_each_ignore_line(std::string_view text, Visit visit) {
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        visit(line, ++line_number);
    }
}

// What an entry of `plain_names` holds besides the bytes of its name: the
// map's node with its key and value, and the allocator's share.
constexpr std::uint64_t kPlainNameEntryBytes = 96;

// The most that one line of `length` bytes may add to the memory of the
// rules: its text, its record, and its name or its program with a class for
// every three bytes.
std::uint64_t most_memory_of_line(std::size_t length) {
    const std::uint64_t named = kPlainNameEntryBytes + length;
    const std::uint64_t patterned = sizeof(detail::PatternedRule) + detail::most_tokens(length) * sizeof(detail::Token) +
                                    detail::most_classes(length) * sizeof(std::bitset<256>);
    return length + sizeof(Rule) + std::max(named, patterned);
}

// The rule a line (without its line end) holds, as written, or nothing for
// a blank line or a comment.
std::optional<std::string_view> rule_of_line(std::string_view line) {
    // Lines are C strings to git: nothing after a NUL byte counts.
    line = line.substr(0, line.find('\0'));
    if (line.empty() || line.front() == '#') return std::nullopt;
    line = trim_trailing_spaces(line);
    if (line.empty()) return std::nullopt;
    return line;
}

// Adds the rule of one line; the reason when it could never match, the
// rules then as they were.
std::optional<std::string> add_rule(Rules& rules, std::string_view line, std::size_t line_number) {
    std::string_view pattern = line;
    Rule rule;
    rule.line = static_cast<std::uint32_t>(std::min<std::size_t>(line_number, std::numeric_limits<std::uint32_t>::max()));
    if (pattern.front() == '!') {
        rule.negated = true;
        pattern.remove_prefix(1);
    }
    if (!pattern.empty() && pattern.back() == '/') {
        rule.directory_only = true;
        pattern.remove_suffix(1);
    }
    if (auto fault = detail::pattern_fault(pattern)) return fault;

    // From here on the rule's bytes are those of `rules.text`.
    const std::size_t offset = rules.text.size();
    const auto pattern_start = static_cast<std::size_t>(pattern.data() - line.data());
    rule.text = {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(line.size())};
    rules.text.append(line);
    pattern = std::string_view(rules.text).substr(offset + pattern_start, pattern.size());

    rule.base_name_only = pattern.find('/') == std::string_view::npos;
    std::string_view matched = anchored_text(pattern);
    if (!rule.base_name_only) {
        if (const auto name = base_name_after_any_directories(pattern)) {
            rule.base_name_only = true;
            matched = *name;
        }
    }
    const detail::CompiledMatcher compiled = detail::compile_matcher(rules, matched);
    rule.matcher = compiled.matcher;
    const auto index = static_cast<std::uint32_t>(rules.rules.size());
    if (rule.base_name_only && rule.matcher.shape == detail::Shape::exact) {
        auto named = rules.plain_names.find(matched);
        if (named == rules.plain_names.end()) {
            named = rules.plain_names.emplace(std::string(matched), detail::NamedRules{}).first;
            rules.plain_name_bytes += matched.size();
        }
        named->second.last = index;
        if (!rule.directory_only) named->second.last_for_files = index;
        // "!" alone names nothing and has no first byte.
        if (!matched.empty()) rules.plain_name_starts.set(static_cast<unsigned char>(matched.front()));
    } else {
        rules.patterned.push_back({index, rule.base_name_only, rule.directory_only, compiled.min_length,
                                   compiled.max_length, compiled.required_bytes, compiled.last_bytes});
        rules.patterned_last_bytes |= compiled.last_bytes;
        if (!rule.directory_only) rules.patterned_last_bytes_for_files |= compiled.last_bytes;
    }
    rules.rules.push_back(rule);
    return std::nullopt;
}

}  // namespace

std::uint64_t memory_of(const Rules& rules) {
    return rules.text.size() + rules.rules.size() * sizeof(Rule) + rules.tokens.size() * sizeof(detail::Token) +
           rules.classes.size() * sizeof(std::bitset<256>) + rules.patterned.size() * sizeof(detail::PatternedRule) +
           rules.plain_names.size() * kPlainNameEntryBytes + rules.plain_name_bytes;
}

bool add_text(Rules& rules, std::string_view text, std::vector<LineError>& errors, MemoryBudget& budget) {
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    const std::uint64_t before = memory_of(rules);
    // No rules take more than kMaxRulesMemory, so `before` is within it.
    const std::uint64_t limit = before + std::min(budget.remaining, kMaxRulesMemory - before);

    // Room for the records and texts of every rule, when the budget covers
    // them, so that a long file is not read into arrays that keep doubling.
    std::uint64_t rule_count = 0;
    std::uint64_t rule_bytes = 0;
    for_each_ignore_line(text, [&](std::string_view line, std::size_t) {
        if (const auto rule = rule_of_line(line)) {
            ++rule_count;
            rule_bytes += rule->size();
        }
    });
    if (before + rule_count * (sizeof(Rule) + sizeof(detail::PatternedRule)) + rule_bytes <= limit) {
        rules.rules.reserve(rules.rules.size() + rule_count);
        rules.patterned.reserve(rules.patterned.size() + rule_count);
        rules.text.reserve(rules.text.size() + rule_bytes);
    }

    bool fits = true;
    for_each_ignore_line(text, [&](std::string_view line, std::size_t line_number) {
        const std::optional<std::string_view> rule = rule_of_line(line);
        if (!fits || !rule) return;
        if (memory_of(rules) + most_memory_of_line(rule->size()) > limit) {
            fits = false;
            return;
        }
        if (auto fault = add_rule(rules, *rule, line_number)) errors.push_back({line_number, std::move(*fault)});
    });
    // What the arrays hold beyond their use is given back once the whole
    // text is read.
    rules.text.shrink_to_fit();
    rules.rules.shrink_to_fit();
    rules.tokens.shrink_to_fit();
    rules.classes.shrink_to_fit();
    rules.patterned.shrink_to_fit();
    budget.remaining = fits ? budget.remaining - (memory_of(rules) - before) : 0;
    return fits;
}

void add_text(Rules& rules, std::string_view text, std::vector<LineError>& errors) {
    MemoryBudget budget;
    static_cast<void>(add_text(rules, text, errors, budget));
}

Rules parse_rules(std::string_view text, std::vector<LineError>& errors) {
    Rules rules;
    add_text(rules, text, errors);
    return rules;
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
        const std::uint32_t last = is_directory ? named->second.last : named->second.last_for_files;
        if (last != detail::kNoRule) {
            winner = &rules.rules[last];
            winner_index = last;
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
    // The base name ends where the path does.
    const std::uint64_t last_byte =
        base.empty() ? ~std::uint64_t{0} : detail::byte_bit(static_cast<unsigned char>(base.back()));
    if ((last_byte & (is_directory ? rules.patterned_last_bytes : rules.patterned_last_bytes_for_files)) == 0) {
        return {winner, false};
    }
    // Only a later line can overrule the plain name found above.
    for (auto it = rules.patterned.rbegin(); it != rules.patterned.rend() && it->index > winner_index; ++it) {
        work += detail::kRuleSkipWork;
        if ((it->directory_only && !is_directory) || (it->last_bytes & last_byte) == 0) {
            if (!charge()) return {nullptr, true};
            continue;
        }
        const std::string_view text = it->base_name_only ? base : path;
        const std::uint64_t present = it->base_name_only ? bytes_of(base, base_bytes, base_bytes_known)
                                                         : bytes_of(path, path_bytes, path_bytes_known);
        if ((it->required_bytes & ~present) != 0 || text.size() < it->min_length || text.size() > it->max_length) {
            if (!charge()) return {nullptr, true};
            continue;
        }
        const Rule& rule = rules.rules[it->index];
        const bool hit = detail::matches(rules, rule.matcher, text, work);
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
    // Paths have no empty components: the parent of a top-level entry is the
    // empty path, where the climb ends.
    for (std::string_view parent = parent_path(path); verdict == Verdict::none && !parent.empty();
         parent = parent_path(parent)) {
        verdict = match(rules, parent, true);
    }
    return verdict;
}

}  // namespace vossik::gitignore
