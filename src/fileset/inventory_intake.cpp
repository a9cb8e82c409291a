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
void read_ignore_file(const std::string& path, std::uint64_t size, const ProvidedContents& contents,
                      std::uint64_t max_file_bytes, IntakeState& state,
                      std::vector<gitignore::IgnoreFile>& ignore_files) {
    if (size > max_file_bytes) {
        state.content_omitted = true;
        return;
    }
    const auto provided = contents.find(path);
    if (provided == contents.end()) {
        state.requests.emplace(path, FileRequest{path, "ignore rules", 0});
        return;
    }
    if (!provided->second || provided->second->size() > max_file_bytes) {
        state.content_omitted = true;
        return;
    }
    const std::string& text = *provided->second;
    const char* refusal = fd::is_lfs_pointer(text) ? "Git LFS pointer does not contain the file content"
                          : !is_valid_utf8(text)   ? "ignore file is not valid UTF-8"
                                                   : nullptr;
    if (refusal) {
        state.problems.push_back({path, refusal});
        state.content_omitted = true;
        return;
    }
    gitignore::IgnoreFile file{path, {}};
    // The same reading as the walk's, so a tree and its inventory ignore alike.
    std::vector<gitignore::LineError> errors;
    gitignore::add_text(file.rules, text, errors);
    for (const gitignore::LineError& error : errors) {
        state.problems.push_back(
            {path, "invalid ignore rule on line " + std::to_string(error.line) + ": " + error.description});
        state.content_omitted = true;
    }
    ignore_files.push_back(std::move(file));
}

// Every entry in bytewise path order, or the refusal of the first entry (in
// the caller's order) whose path is not normalized or repeats an earlier one.
// Sorting once replaces a lookup structure that every entry would go through.
Message sort_entries(std::vector<InventoryEntry>& entries, std::vector<InventoryEntry*>& by_path) {
    std::size_t first_bad = entries.size();
    for (std::size_t i = 0; i < entries.size() && first_bad == entries.size(); ++i) {
        if (check_normalized_path(entries[i].path)) first_bad = i;
    }
    by_path.reserve(entries.size());
    for (InventoryEntry& entry : entries) by_path.push_back(&entry);
    // Equal paths keep the caller's order, so each repeat follows its first.
    std::stable_sort(by_path.begin(), by_path.end(),
                     [](InventoryEntry* a, InventoryEntry* b) { return a->path < b->path; });
    std::size_t first_repeat = entries.size();
    for (std::size_t i = 1; i < by_path.size(); ++i) {
        if (by_path[i]->path == by_path[i - 1]->path) {
            first_repeat = std::min(first_repeat, static_cast<std::size_t>(by_path[i] - entries.data()));
        }
    }
    if (first_bad < first_repeat) return check_normalized_path(entries[first_bad].path);
    if (first_repeat < entries.size()) return "duplicate file inventory path: " + entries[first_repeat].path;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> check_normalized_path(std::string_view path) {
    const bool normalized =
        !path.empty() && path.front() != '/' && path.find('\\') == std::string_view::npos &&
        for_each_path_component(path, [](std::string_view component) {
            return !component.empty() && is_not_dot_component(component);
        });
    if (normalized) return std::nullopt;
    return "file paths must be normalized repository-relative POSIX paths: " + fd::quote_for_message(path);
}

std::variant<std::unique_ptr<FileSet>, std::string> build_inventory_file_set(
    std::vector<InventoryEntry> entries, ProvidedContents contents, std::vector<std::string> script_patterns,
    std::optional<std::uint64_t> max_files, std::uint64_t max_file_bytes, std::optional<std::uint64_t> max_depth) {
    std::vector<InventoryEntry*> by_path;
    if (Message refused = sort_entries(entries, by_path)) return std::move(*refused);
    const auto find_entry = [&](std::string_view path) -> InventoryEntry* {
        const auto found = std::lower_bound(
            by_path.begin(), by_path.end(), path,
            [](const InventoryEntry* entry, std::string_view key) { return entry->path < key; });
        return found != by_path.end() && (*found)->path == path ? *found : nullptr;
    };
    for (const auto& [path, content] : contents) {
        if (Message refused = check_normalized_path(path)) return std::move(*refused);
        if (!find_entry(path)) return "content path is not present in the inventory: " + path;
    }
    // A link's content would describe a file that may lie anywhere.
    std::erase_if(contents, [&](const auto& item) { return find_entry(item.first)->is_symlink; });
    std::erase_if(by_path, [](InventoryEntry* entry) { return entry->is_symlink; });

    std::vector<ScriptPattern> patterns;
    if (Message refused = compile_script_patterns(script_patterns, patterns)) return std::move(*refused);

    IntakeState state;
    std::vector<gitignore::IgnoreFile> ignore_files;
    for (InventoryEntry* entry : by_path) {
        if (base_name(entry->path) != ".gitignore") continue;
        if (max_depth && fd::path_depth(entry->path) > *max_depth) continue;
        read_ignore_file(entry->path, entry->size, contents, max_file_bytes, state, ignore_files);
    }
    fd::InventoryFilter filter(by_path, std::move(ignore_files), max_depth);

    auto files = std::make_unique<FileSet>();
    files->mode = FileSetMode::inventory;
    for (InventoryEntry* entry : by_path) {
        if (!filter.keeps(entry->path)) continue;
        // The entries are the build's own: their texts move into the set.
        files->inventory.emplace_hint(files->inventory.end(), std::move(entry->path), entry->size);
    }
    files->problems = std::move(state.problems);
    files->requests = std::move(state.requests);
    files->content_omitted = state.content_omitted;
    files->max_files = max_files;
    files->max_depth = max_depth;
    files->max_file_bytes = max_file_bytes;
    files->script_patterns = std::move(patterns);
    files->contents = std::move(contents);
    return files;
}

}  // namespace vossik
