/*
 * Loads one directory's ignore rules from its listing, and decides whether an entry is ignored
 * across the stack of such directories on the current descent. load_directory_rules finds each
 * candidate file by binary search in the name-sorted listing and reads it only if it may be a
 * regular file. It keeps a rule set only when that set holds at least one rule, so a present
 * optional always means there are rules to match. is_ignored then asks the three kinds in rank
 * order and, within a kind, the layers from deepest to root, matching each layer against the path
 * with that layer's directory prefix removed.
 */
#include "walk/detail/ignore_layers.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "fileset/file_set.h"

namespace vossik::walk_detail {

namespace {

// The lower_bound search needs `entries` sorted ascending by name with the same `<`; a listing in
// any other order can miss a name that is present. Returns null when the name is absent.
const DirectoryEntry* find_entry(const std::vector<DirectoryEntry>& entries, std::string_view name) {
    const auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const DirectoryEntry& e, std::string_view n) { return e.name < n; });
    return it != entries.end() && it->name == name ? &*it : nullptr;
}

// A known type is taken as given, so a link or special file is refused without a system call. Only
// DT_UNKNOWN costs a stat, and a failed stat also counts as not regular.
bool may_be_regular(int directory_fd, const DirectoryEntry& entry) {
    if (entry.type == DT_REG) return true;
    if (entry.type != DT_UNKNOWN) return false;
    struct stat status {};
    return stat_entry(directory_fd, entry.name, false, status) && S_ISREG(status.st_mode);
}

// Lines are added to `rules` in order; refused lines are dropped silently,
// since the walk reports nothing about the ignore files themselves.
void add_text(gitignore::Rules& rules, std::string_view text) {
    std::vector<gitignore::LineError> ignored_errors;
    gitignore::add_text(rules, text, ignored_errors);
}

// Yields nullopt both for an unreadable file and for one whose lines produce no rule. An empty or
// all-comment ".gitignore" therefore leaves no layer behind.
std::optional<gitignore::Rules> rules_of(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    gitignore::Rules rules;
    add_text(rules, *text);
    if (rules.rules.empty()) return std::nullopt;
    return rules;
}

// Kind 0 is extra, 1 is ".gitignore", and any other value is exclude. The loop in is_ignored
// counts 0..2, so this mapping fixes the rank of the kinds.
const std::optional<gitignore::Rules>& select(const DirectoryRules& rules, int kind) {
    return kind == 0 ? rules.extra : kind == 1 ? rules.gitignore : rules.exclude;
}

}  // namespace

DirectoryRules load_directory_rules(int directory_fd, const std::vector<DirectoryEntry>& entries,
                                    const std::vector<std::string>& extra_ignore_files) {
    DirectoryRules result;
    if (const DirectoryEntry* entry = find_entry(entries, ".gitignore");
        entry && may_be_regular(directory_fd, *entry)) {
        std::optional<std::string> text = read_ignore_file(directory_fd, entry->name);
        // The pointer check runs on the raw text before any rules are built, so it is recorded
        // even when the file yields no rules.
        result.gitignore_is_lfs_pointer = text && is_lfs_pointer(*text);
        result.gitignore = rules_of(std::move(text));
    }
    // All extra ignore files of one directory feed a single rule set, with their lines appended in
    // the order of `extra_ignore_files`.
    gitignore::Rules extra;
    for (const std::string& name : extra_ignore_files) {
        const DirectoryEntry* entry = find_entry(entries, name);
        if (!entry || !may_be_regular(directory_fd, *entry)) continue;
        if (auto text = read_ignore_file(directory_fd, entry->name)) add_text(extra, *text);
    }
    if (!extra.rules.empty()) result.extra = std::move(extra);
    // ".git" counts whether it is a directory or a file, as long as the listing does not mark it
    // as a link; an entry of unknown type also passes.
    if (const DirectoryEntry* entry = find_entry(entries, ".git"); entry && entry->type != DT_LNK) {
        result.exclude = rules_of(read_local_exclude(directory_fd));
    }
    return result;
}

bool is_ignored(const std::vector<RulesLayer>& layers, std::string_view relative, bool is_directory) {
    // Kinds form the outer loop, so an extra-file verdict at the root beats a ".gitignore" verdict
    // in the deepest directory. Only when no extra file anywhere has an opinion is ".gitignore"
    // consulted.
    for (int kind = 0; kind < 3; ++kind) {
        for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
            const auto& rules = select(*layer->rules, kind);
            if (!rules) continue;
            const gitignore::Verdict verdict =
                gitignore::match(*rules, relative.substr(layer->prefix_length), is_directory);
            // The first verdict other than none ends the search, whether it is ignored or not
            // ignored. A deeper not-ignored verdict therefore keeps an entry that a shallower
            // layer of the same kind would ignore.
            if (verdict != gitignore::Verdict::none) return verdict == gitignore::Verdict::ignored;
        }
    }
    // No layer of any kind matched, so the entry is kept.
    return false;
}

}  // namespace vossik::walk_detail
