#include <algorithm>
#include <set>

#include "base/repo_path.h"
#include "base/utf8.h"
#include "fileset/detail/file_rules.h"
#include "fileset/detail/inventory_filter.h"
#include "fileset/file_set.h"
#include "gitignore/ignore_stack.h"

namespace vossik {

namespace fd = fileset_detail;

namespace {

using Message = std::optional<std::string>;

bool is_not_dot_component(std::string_view component) { return component != "." && component != ".."; }

Message check_script_pattern_text(std::string_view text) {
    const bool refused = text.empty() || text.front() == '/' || text.find('\\') != std::string_view::npos ||
                         !for_each_path_component(text, is_not_dot_component);
    if (!refused) return std::nullopt;
    return "invalid script pattern: " + std::string(text);
}

// The caller's patterns in order, repeats dropped, or the message refusing one.
Message compile_script_patterns(const std::vector<std::string>& texts, std::vector<ScriptPattern>& patterns) {
    std::set<std::string_view> seen;
    for (const std::string& text : texts) {
        if (Message refused = check_script_pattern_text(text)) return refused;
        if (!seen.insert(text).second) continue;
        auto compiled = glob::compile_glob(text);
        if (const auto* error = std::get_if<glob::GlobError>(&compiled)) {
            return "invalid script pattern " + fd::quote_for_message(text) + ": " + glob::describe(*error);
        }
        patterns.push_back(ScriptPattern{std::move(std::get<glob::Glob>(compiled)),
                                         text.find('/') == std::string::npos});
    }
    return std::nullopt;
}

struct IntakeState {
    std::vector<FileProblem> problems;
    std::map<std::string, FileRequest, std::less<>> requests;
    bool content_omitted = false;
};

// One ".gitignore" of the inventory: its rules, a request for it, or the
// reason it cannot be used.
void read_ignore_file(std::string_view path, std::uint64_t size, const ContentMap& contents,
                      std::uint64_t max_file_bytes, IntakeState& state,
                      std::vector<gitignore::IgnoreFile>& ignore_files, gitignore::IgnoreBudget& budget) {
    if (size > max_file_bytes) {
        state.content_omitted = true;
        return;
    }
    const auto provided = contents.find(path);
    if (provided == contents.end()) {
        state.requests.emplace(std::string(path), FileRequest{std::string(path), FileRequestReason::ignore_rules, 0});
        return;
    }
    if (!provided->value || provided->value->size() > max_file_bytes) {
        state.content_omitted = true;
        return;
    }
    const std::string_view text = *provided->value;
    const char* refusal = fd::is_lfs_pointer(text) ? "Git LFS pointer does not contain the file content"
                          : !is_valid_utf8(text)   ? "ignore file is not valid UTF-8"
                                                   : nullptr;
    if (refusal) {
        state.problems.push_back({std::string(path), refusal});
        state.content_omitted = true;
        return;
    }
    // The same reading as the walk's, so a tree and its inventory ignore alike.
    std::vector<gitignore::LineError> errors;
    std::optional<gitignore::IgnoreFile> file = gitignore::compile_ignore_file(std::string(path), text, errors, budget);
    for (const gitignore::LineError& error : errors) {
        state.problems.push_back(
            {std::string(path), "invalid ignore rule on line " + std::to_string(error.line) + ": " + error.description});
        state.content_omitted = true;
    }
    if (file) ignore_files.push_back(std::move(*file));
}

// Whether the components of `path` from offset `from` (the start of one)
// are normalized: none empty, "." or "..", no backslash. Nothing from
// `from` on is an empty last component (a trailing "/") or no path at all.
bool normalized_from(std::string_view path, std::size_t from) {
    if (from >= path.size()) return false;
    const std::string_view rest = path.substr(from);
    return rest.find('\\') == std::string_view::npos && for_each_path_component(rest, [](std::string_view component) {
               return !component.empty() && is_not_dot_component(component);
           });
}

// The few entries that the filter needs before it judges any path, in path
// order, symbolic links left out.
struct NotableEntries {
    std::vector<InventoryEntry> ignore_files;
    std::vector<InventoryEntry> marker_files;

    void note(const InventoryEntry& entry) {
        if (entry.is_symlink) return;
        if (is_named(entry.path, ".gitignore")) {
            ignore_files.push_back(entry);
        } else if (fd::may_mark_directory(entry.path)) {
            marker_files.push_back(entry);
        }
    }
};

// The entries in bytewise path order, or the refusal of the first entry (in
// the caller's order) whose path is not normalized or repeats an earlier one;
// `notable` gets the notable entries. A listing is usually sorted already:
// then one pass proves it, and no entry can repeat another. That pass also
// finds the notable entries, while each path's bytes are at hand: another
// pass over a million paths costs about as much again.
Message sort_entries(std::vector<InventoryEntry>& entries, NotableEntries& notable) {
    // One pass finds the first path that is not normalized and tells whether
    // the paths ascend. The whole directories a path shares with the one
    // before it were checked with that one, so only the rest is looked at.
    std::size_t first_bad = entries.size();
    bool ascending = true;
    std::string_view before;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view path = entries[i].path;
        const std::size_t shared = common_prefix_length(path, before);
        ascending = ascending && (i == 0 || (shared < path.size() &&
                                             (shared == before.size() ||
                                              static_cast<unsigned char>(path[shared]) >
                                                  static_cast<unsigned char>(before[shared]))));
        const std::size_t slash = shared == 0 ? std::string_view::npos : path.rfind('/', shared - 1);
        if (!normalized_from(path, slash == std::string_view::npos ? 0 : slash + 1)) {
            first_bad = i;
            break;
        }
        notable.note(entries[i]);
        before = path;
    }
    if (ascending && first_bad == entries.size()) return std::nullopt;
    notable = {};
    if (ascending || first_bad == 0) return check_normalized_path(entries[first_bad].path);
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Equal paths keep the caller's order, so each repeat follows its first.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].path < entries[b].path; });
    std::size_t first_repeat = entries.size();
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (entries[order[i]].path == entries[order[i - 1]].path) first_repeat = std::min(first_repeat, order[i]);
    }
    if (first_bad < first_repeat) return check_normalized_path(entries[first_bad].path);
    if (first_repeat < entries.size()) return "duplicate file inventory path: " + std::string(entries[first_repeat].path);
    std::vector<InventoryEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t i : order) sorted.push_back(entries[i]);
    entries = std::move(sorted);
    for (const InventoryEntry& entry : entries) notable.note(entry);
    return std::nullopt;
}

using EntryIterator = std::vector<InventoryEntry>::const_iterator;

// The same text: often the very bytes, when a caller keys its contents with
// the strings of its listing, and then no byte needs reading.
bool same_path(std::string_view a, std::string_view b) {
    return (a.data() == b.data() && a.size() == b.size()) || a == b;
}

// The entry at or after `from` whose path is `path`, or the end. Steps
// ahead in growing strides, so a dense run of contents costs a step each
// and a sparse one a search each.
EntryIterator find_entry_from(EntryIterator from, EntryIterator end, std::string_view path) {
    if (from != end && same_path(from->path, path)) return from;
    std::size_t stride = 1;
    EntryIterator low = from;
    while (static_cast<std::size_t>(end - low) > stride && (low + static_cast<std::ptrdiff_t>(stride))->path < path) {
        low += static_cast<std::ptrdiff_t>(stride);
        stride *= 2;
    }
    const EntryIterator high = static_cast<std::size_t>(end - low) > stride ? low + static_cast<std::ptrdiff_t>(stride) + 1 : end;
    const EntryIterator found = std::lower_bound(low, high, path, [](const InventoryEntry& entry, std::string_view key) {
        return entry.path < key;
    });
    return found != high && found->path == path ? found : end;
}

// Whether each content, in the given order, has its entry after the one of
// the content before it (so the contents are in order and unique); notes
// whether some content is a symbolic link's.
bool contents_pair_in_order(const std::vector<ProvidedContent>& contents, const std::vector<InventoryEntry>& entries,
                            bool& some_link) {
    EntryIterator next = entries.begin();
    for (const ProvidedContent& content : contents) {
        const EntryIterator entry = find_entry_from(next, entries.end(), content.path);
        if (entry == entries.end()) return false;
        some_link = some_link || entry->is_symlink;
        next = entry + 1;
    }
    return true;
}

// The contents in bytewise path order, the later of two for one path kept,
// without those of symbolic links (a link's content would describe a file
// that may lie anywhere); or the refusal of the first path that is not an
// entry's.
Message sort_contents(std::vector<ProvidedContent>& contents, const std::vector<InventoryEntry>& entries) {
    bool some_link = false;
    if (!contents_pair_in_order(contents, entries, some_link)) {
        std::stable_sort(contents.begin(), contents.end(),
                         [](const ProvidedContent& a, const ProvidedContent& b) { return a.path < b.path; });
        // Of equal paths the last supplied wins.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            if (i + 1 < contents.size() && contents[i + 1].path == contents[i].path) continue;
            contents[kept++] = contents[i];
        }
        contents.resize(kept);
        some_link = false;
        if (!contents_pair_in_order(contents, entries, some_link)) {
            for (const ProvidedContent& content : contents) {
                if (find_entry_from(entries.begin(), entries.end(), content.path) != entries.end()) continue;
                // Every entry's path is normalized, so only a stranger can fail this.
                if (Message refused = check_normalized_path(content.path)) return refused;
                return "content path is not present in the inventory: " + std::string(content.path);
            }
        }
    }
    if (some_link) {
        std::erase_if(contents, [&](const ProvidedContent& content) {
            return find_entry_from(entries.begin(), entries.end(), content.path)->is_symlink;
        });
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> check_normalized_path(std::string_view path) {
    if (normalized_from(path, 0)) return std::nullopt;
    return "file paths must be normalized repository-relative POSIX paths: " + fd::quote_for_message(path);
}

std::variant<std::unique_ptr<FileSet>, std::string> build_inventory_file_set(
    std::vector<InventoryEntry> entries, std::vector<ProvidedContent> contents,
    std::vector<std::string> script_patterns, std::optional<std::uint64_t> max_files,
    std::uint64_t max_file_bytes, std::optional<std::uint64_t> max_depth, const IgnoreLimits& ignore_limits) {
    NotableEntries notable;
    if (Message refused = sort_entries(entries, notable)) return std::move(*refused);
    if (Message refused = sort_contents(contents, entries)) return std::move(*refused);
    // Links go no further: they never enter the inventory.
    std::erase_if(entries, [](const InventoryEntry& entry) { return entry.is_symlink; });

    std::vector<ScriptPattern> patterns;
    if (Message refused = compile_script_patterns(script_patterns, patterns)) return std::move(*refused);

    auto files = std::make_unique<FileSet>();
    files->mode = FileSetMode::inventory;
    files->contents.adopt_sorted(std::move(contents));

    IntakeState state;
    gitignore::IgnoreBudget budget = gitignore::ignore_budget(ignore_limits.match_work, ignore_limits.rule_memory);
    std::vector<gitignore::IgnoreFile> ignore_files;
    for (const InventoryEntry& entry : notable.ignore_files) {
        if (max_depth && fd::path_depth(entry.path) > *max_depth) continue;
        read_ignore_file(entry.path, entry.size, files->contents, max_file_bytes, state, ignore_files, budget);
    }
    fd::InventoryFilter filter(notable.marker_files, std::move(ignore_files), max_depth, std::move(budget));
    std::vector<InventoryMap::Item> kept;
    kept.reserve(entries.size());
    for (const InventoryEntry& entry : entries) {
        if (filter.keeps(entry.path)) kept.push_back({entry.path, entry.size});
    }
    files->inventory.adopt_sorted(std::move(kept));

    for (const gitignore::CutIgnoreFile& cut : filter.cut_ignore_files()) {
        state.problems.push_back({cut.path, std::string(cut.reason)});
        state.content_omitted = true;
    }
    files->problems = std::move(state.problems);
    files->requests = std::move(state.requests);
    files->content_omitted = state.content_omitted;
    files->max_files = max_files;
    files->max_depth = max_depth;
    files->max_file_bytes = max_file_bytes;
    files->script_patterns = std::move(patterns);
    return files;
}

std::variant<std::unique_ptr<FileSet>, std::string> build_inventory_file_set(
    std::vector<InventoryEntry> entries, std::vector<ProvidedContent> contents,
    std::vector<std::string> script_patterns, std::optional<std::uint64_t> max_files,
    std::uint64_t max_file_bytes, std::optional<std::uint64_t> max_depth) {
    return build_inventory_file_set(std::move(entries), std::move(contents), std::move(script_patterns), max_files,
                                    max_file_bytes, max_depth, IgnoreLimits{});
}

}  // namespace vossik
