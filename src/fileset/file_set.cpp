#include "fileset/file_set.h"

#include <algorithm>

#include "base/repo_path.h"
#include "base/utf8.h"
#include "fileset/detail/disk_read.h"
#include "fileset/detail/file_rules.h"

namespace vossik {

namespace fd = fileset_detail;

namespace {

bool pattern_matches(const ScriptPattern& pattern, std::string_view path) {
    return glob::glob_matches(pattern.pattern, pattern.match_file_name ? base_name(path) : path);
}

bool any_pattern_matches(const FileSet& files, std::string_view path) {
    return std::any_of(files.script_patterns.begin(), files.script_patterns.end(),
                       [&](const ScriptPattern& pattern) { return pattern_matches(pattern, path); });
}

// The bytes the walk read ahead for `path`, handed out once: they came,
// under the same cap as a read from disk, from a directory the walk listed
// below the root.
std::optional<std::string> take_read_ahead(FileSet& files, std::string_view path) {
    if (files.read_ahead.empty()) return std::nullopt;
    std::optional<std::string>* kept = files.read_ahead.value_of(path);
    if (kept == nullptr || !*kept) return std::nullopt;
    std::optional<std::string> bytes = std::move(*kept);
    kept->reset();
    return bytes;
}

// The size cap is applied to the file opened, whose size the walk did not
// take. Every read goes through the root the walk listed, so a root that is
// a link re-pointed during the call cannot mix two trees.
std::optional<std::string> read_from_disk(FileSet& files, std::string_view path) {
    if (files.root_descriptor) {
        return fd::read_regular_file_capped(
            fd::open_beneath(files.root_descriptor.get(), path, files.follow_symlinks));
    }
    return fd::read_regular_file_capped(fd::open_beneath(files.root, path, files.follow_symlinks));
}

// Inventory mode: the caller's bytes, or nothing, recording a request when
// the content is missing and a detector has a use for it.
std::optional<std::string> read_from_contents(FileSet& files, std::string_view path, std::uint64_t size) {
    if (size > files.max_file_bytes) {
        files.content_omitted = true;
        return std::nullopt;
    }
    if (const auto found = files.contents.find(path); found != files.contents.end()) {
        if (!found->value || found->value->size() > files.max_file_bytes) {
            files.content_omitted = true;
            return std::nullopt;
        }
        return std::string(*found->value);
    }
    bool wanted = false;
    {
        const std::lock_guard lock(files.wanted_mutex);
        wanted = files.wanted.contains(path);
    }
    const bool pattern_hit = files.script_discovery && any_pattern_matches(files, path);
    if (fd::is_source_file(path) && !wanted && !fd::is_script_hint_name(path) && !pattern_hit) return std::nullopt;
    const auto request = fd::classify_file_request(path);
    const std::lock_guard lock(files.requests_mutex);
    if (!files.requests.contains(path)) {
        files.requests.emplace(std::string(path), FileRequest{std::string(path), request.reason, request.priority});
    }
    return std::nullopt;
}

// The bytes of an inventory path as they are, or nothing for a path outside
// the inventory.
std::optional<std::string> inventory_bytes(FileSet& files, std::string_view path) {
    // Only the walk reads ahead, and only files it put in the inventory:
    // those need no search of it.
    if (std::optional<std::string> bytes = take_read_ahead(files, path)) return bytes;
    const auto entry = files.inventory.find(path);
    if (entry == files.inventory.end()) return std::nullopt;
    if (files.mode == FileSetMode::inventory) return read_from_contents(files, path, entry->value);
    std::optional<std::string> bytes = read_from_disk(files, path);
    if (!bytes) files.content_omitted = true;
    return bytes;
}

// Whether `bytes` are text; if so, drops a leading byte order mark, which
// is no part of the text: pip, the version managers and Node all skip it,
// and a reader that kept it would take it for the first character of a
// requirement, a version or a key.
bool take_as_text(std::string& bytes) {
    if (!is_valid_utf8(bytes)) return false;
    if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.erase(0, kUtf8ByteOrderMark.size());
    return true;
}

// Whether `path` sorts bytewise before `dir` followed by the byte `next`.
bool sorts_before(std::string_view path, std::string_view dir, char next) {
    const int head = path.substr(0, dir.size()).compare(dir);
    if (head != 0) return head < 0;
    return path.size() == dir.size() ||
           static_cast<unsigned char>(path[dir.size()]) < static_cast<unsigned char>(next);
}

// Builds, in one pass over the inventory, the holder index of each of
// `names` not built yet. The caller holds `holders_mutex`.
void build_holders(const FileSet& files, std::initializer_list<std::string_view> names) {
    std::vector<std::pair<std::string_view, DirectoryIndex>> missing;
    for (const std::string_view name : names) {
        const bool known = files.holders_by_name.contains(name) ||
                           std::any_of(missing.begin(), missing.end(), [&](const auto& built) { return built.first == name; });
        if (!known) missing.emplace_back(name, DirectoryIndex{});
    }
    if (missing.empty()) return;
    for (const auto& [path, size] : files.inventory) {
        for (auto& [name, holders] : missing) {
            // The inline test first: nearly every path fails it at its last
            // byte, and the call is then not made.
            std::string_view dir;
            if (is_named(path, name) && fd::dir_of_named_file(path, name, dir)) {
                holders.insert(dir);
                break;
            }
        }
    }
    for (auto& [name, holders] : missing) files.holders_by_name.emplace(std::string(name), std::move(holders));
}

}  // namespace

std::optional<std::string> file_set_read(FileSet& files, std::string_view path) {
    std::optional<std::string> bytes = inventory_bytes(files, path);
    if (!bytes) return std::nullopt;
    if (fd::is_lfs_pointer(*bytes) || !take_as_text(*bytes)) {
        files.content_omitted = true;
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::string> file_set_find_by_name(const FileSet& files, std::string_view name) {
    std::vector<std::string> dirs;
    for (const auto& [path, size] : files.inventory) {
        std::string_view dir;
        if (fd::dir_of_named_file(path, name, dir)) dirs.emplace_back(dir);
    }
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

void file_set_index_holders(const FileSet& files, std::initializer_list<std::string_view> names) {
    const std::lock_guard lock(files.holders_mutex);
    build_holders(files, names);
}

void file_set_provide_holders(const FileSet& files, std::string_view name, DirectoryIndex holders) {
    const std::lock_guard lock(files.holders_mutex);
    if (!files.holders_by_name.contains(name)) files.holders_by_name.emplace(std::string(name), std::move(holders));
}

const DirectoryIndex& file_set_holders_of(const FileSet& files, std::string_view name) {
    const std::lock_guard lock(files.holders_mutex);
    build_holders(files, {name});
    return files.holders_by_name.find(name)->second;
}

InventorySlice file_set_entries_under(const FileSet& files, std::string_view dir) {
    if (dir.empty()) return {files.inventory.begin(), files.inventory.end()};
    // Every path beginning with "dir/" sorts from "dir/" up to, not including,
    // "dir0" ("0" being the byte after "/"). Both bounds are found without
    // building either text, the second among the paths after the first.
    const auto first = std::partition_point(files.inventory.begin(), files.inventory.end(),
                                            [&](const auto& item) { return sorts_before(item.path, dir, '/'); });
    return {first, file_set_past_directory(first, files.inventory.end(), dir)};
}

InventoryMap::const_iterator file_set_past_directory(InventoryMap::const_iterator from,
                                                     InventoryMap::const_iterator last, std::string_view dir) {
    return std::partition_point(from, last, [&](const auto& item) { return sorts_before(item.path, dir, '/' + 1); });
}

std::vector<std::string> file_set_script_hint_matches(const FileSet& files, std::string_view dir) {
    std::vector<std::string> matches;
    if (files.mode != FileSetMode::inventory || !files.script_discovery) return matches;
    const InventorySlice below = file_set_entries_under(files, dir == "." ? std::string_view{} : dir);
    std::set<std::string_view> taken;
    for (const ScriptPattern& pattern : files.script_patterns) {
        for (const auto& [path, size] : below) {
            if (!fd::is_source_file(path) || taken.contains(path) || !pattern_matches(pattern, path)) continue;
            taken.insert(path);
            matches.emplace_back(path);
        }
    }
    return matches;
}

bool file_set_is_requested(const FileSet& files, std::string_view path) {
    if (files.mode != FileSetMode::inventory) return false;
    const std::lock_guard lock(files.requests_mutex);
    return files.requests.contains(path);
}

void file_set_mark_wanted(FileSet& files, std::string path) {
    if (files.mode != FileSetMode::inventory) return;
    const std::lock_guard lock(files.wanted_mutex);
    files.wanted.insert(std::move(path));
}

void file_set_enable_script_discovery(FileSet& files) {
    if (files.mode == FileSetMode::inventory) files.script_discovery = true;
}

bool file_set_needs_ignore_rules(const FileSet& files) {
    if (files.mode != FileSetMode::inventory) return false;
    const std::lock_guard lock(files.requests_mutex);
    return std::any_of(files.requests.begin(), files.requests.end(),
                       [](const auto& pending) { return pending.second.priority == 0; });
}

std::vector<FileRequest> file_set_requests(FileSet& files) {
    std::vector<FileRequest> batch;
    if (files.mode != FileSetMode::inventory) return batch;
    const std::lock_guard lock(files.requests_mutex);
    if (files.requests.empty()) return batch;
    std::uint32_t lowest = files.requests.begin()->second.priority;
    for (const auto& [path, request] : files.requests) lowest = std::min(lowest, request.priority);
    std::uint64_t limit = lowest < kScriptHintPriority ? kRequestBatchCap : kScriptHintBatchCap;
    if (files.max_files) {
        // Provided contents within the depth bound use up the same budget as
        // requested files, whether or not the inventory kept their paths.
        std::uint64_t provided = 0;
        for (const auto& [path, content] : files.contents) {
            if (!files.max_depth || fd::path_depth(path) <= *files.max_depth) ++provided;
        }
        if (provided >= *files.max_files) {
            files.content_omitted = true;
            return batch;
        }
        limit = std::min(limit, *files.max_files - provided);
    }
    for (const auto& [path, request] : files.requests) {
        if (batch.size() >= limit) break;
        if (request.priority == lowest) batch.push_back(request);
    }
    return batch;
}

std::optional<std::string> read_file_capped(const std::filesystem::path& path) {
    return fd::read_regular_file_capped(fd::open_for_read(path));
}

std::optional<std::string> read_text_file_capped(const std::filesystem::path& path) {
    std::optional<std::string> bytes = read_file_capped(path);
    if (!bytes || !take_as_text(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace vossik
