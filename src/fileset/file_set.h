// The call's file inventory: the only view of the repository that detectors
// get. `scan` fills it from a directory walk (file-system mode), `analyze`
// from the caller's inventory (inventory mode). Detectors ask it which files
// exist and read through `file_set_read`, which applies the size caps and
// the LFS-pointer and UTF-8 tests in both modes; in inventory mode a read of
// a file whose content is missing records a file request instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fileset/directory_index.h"
#include "base/owned_fd.h"
#include "fileset/file_problem.h"
#include "fileset/path_map.h"
#include "fileset/script_pattern.h"
#include "model/records.h"

namespace vossik {

// Largest file that is read from disk, both by size at walk time and by the
// bytes actually read.
inline constexpr std::uint64_t kMaxDiskFileBytes = 2'097'152;
// Most bytes the walk keeps of the files it reads ahead; once they are
// reached, it reads no more ahead and the files left are read when asked for.
inline constexpr std::uint64_t kMaxReadAheadBytes = 16 * 1'048'576;
// Most requests released in one batch, and for the script-hint class.
inline constexpr std::size_t kRequestBatchCap = 64;
inline constexpr std::size_t kScriptHintBatchCap = 16;
inline constexpr std::uint32_t kScriptHintPriority = 40;

// One item of `analyze`'s `files`. The path text is the caller's: it must
// stay alive and unchanged for as long as the FileSet built from it.
struct InventoryEntry {
    std::string_view path;
    std::uint64_t size = 0;
    bool is_symlink = false;
};

enum class FileSetMode { file_system, inventory };

// Path -> size in bytes.
using InventoryMap = PathMap<std::uint64_t>;
// Path -> supplied content (absent: the caller passed None).
using ContentMap = PathMap<std::optional<std::string_view>>;

// One supplied content, as the set keeps it: {path, bytes}. Both texts are
// the caller's, kept alive as for InventoryEntry.
using ProvidedContent = ContentMap::Item;

struct FileSet {
    FileSetMode mode = FileSetMode::file_system;

    // Both modes, iterated in bytewise path order. Inventory mode: path ->
    // the caller's size in bytes. File-system mode: path -> 0; the walk does
    // not measure files, and a read checks the size of the file it opens.
    InventoryMap inventory;
    std::vector<FileProblem> problems;
    // File-system mode: the directory the walk started from, as given (not
    // made canonical). Inventory mode: "." and never used.
    std::filesystem::path root = ".";
    bool walk_stopped_at_max_files = false;
    // Only ever goes from false to true once the set is built.
    bool content_omitted = false;

    // File-system mode: whether reads may follow links (they still never
    // leave `root`). Set by the walk from the `scan` option.
    bool follow_symlinks = false;
    // File-system mode: the root directory as the walk opened it; every read
    // is resolved below it. A set built by hand without it has its reads
    // open `root` by path.
    OwnedFd root_descriptor;
    // File-system mode: the bytes of files the walk read ahead while their
    // directory was open, within kMaxReadAheadBytes. The first read of such a
    // path takes them as if it had opened the file then; later reads, and
    // every path not here, go to disk.
    PathMap<std::optional<std::string>> read_ahead;

    // Inventory mode only.
    std::optional<std::uint64_t> max_files;
    std::optional<std::uint64_t> max_depth;
    std::uint64_t max_file_bytes = kMaxDiskFileBytes;
    std::vector<ScriptPattern> script_patterns;
    ContentMap contents;
    bool script_discovery = false;

    // Each guarded by its own lock; never both held at once.
    mutable std::mutex wanted_mutex;
    std::set<std::string, std::less<>> wanted;
    mutable std::mutex requests_mutex;
    std::map<std::string, FileRequest, std::less<>> requests;

    // Built on first use, one index per file name asked about: the
    // directories holding a file of that name. Guarded by its own lock, held
    // alone like the two above.
    mutable std::mutex holders_mutex;
    mutable std::map<std::string, DirectoryIndex, std::less<>> holders_by_name;
};

// The inventory paths below one directory, in bytewise order, as a range of
// (path, size) pairs over the inventory itself.
struct InventorySlice {
    InventoryMap::const_iterator first;
    InventoryMap::const_iterator last;
    InventoryMap::const_iterator begin() const { return first; }
    InventoryMap::const_iterator end() const { return last; }
    bool empty() const { return first == last; }
};

// The text of a file, or nothing when it is not in the inventory, cannot be
// used (too large, unreadable, LFS pointer, not UTF-8) or has just been
// requested. Callers stay silent about a file for which
// `file_set_is_requested` is true: its content comes in a later call.
std::optional<std::string> file_set_read(FileSet& files, std::string_view path);

// Every directory (empty path for the root) holding an inventory file called
// `name`, bytewise ascending.
std::vector<std::string> file_set_find_by_name(const FileSet& files, std::string_view name);

// The directories (the root as "") holding an inventory file called `name`,
// as an index that answers for every ancestor of a directory at once. Built
// once per name and call; the reference stays valid as long as `files`.
const DirectoryIndex& file_set_holders_of(const FileSet& files, std::string_view name);

// Builds the indexes of `file_set_holders_of` for several names in one pass
// over the inventory, for callers that will ask about each of them.
void file_set_index_holders(const FileSet& files, std::initializer_list<std::string_view> names);

// Hands over the holder index of `name` from a caller that has already passed
// over the whole inventory, sparing `file_set_holders_of` its own pass. Kept
// only when none is built yet; `holders` must refer to the inventory's own
// paths and hold exactly the directories `file_set_holders_of` would.
void file_set_provide_holders(const FileSet& files, std::string_view name, DirectoryIndex holders);

// With the empty directory every inventory path; otherwise those beginning
// with `dir` + "/".
InventorySlice file_set_entries_under(const FileSet& files, std::string_view dir);

// The first inventory entry from `from` (before `last`) that sorts after
// every path below the non-empty `dir`; with `from` inside or just before
// that directory's entries, the end of them. Steps over a subdirectory
// without searching the whole inventory again.
InventoryMap::const_iterator file_set_past_directory(InventoryMap::const_iterator from,
                                                     InventoryMap::const_iterator last, std::string_view dir);

// Calls `on_file(path, name)` for each file directly in `dir` (the root as
// "") and `on_subdirectory(path, entries)` once for each directory directly
// in it, with the inventory entries below that directory, in path order. Whatever lies below a subdirectory is stepped over, so the
// cost follows the number of direct entries, not the size of the tree.
template <class OnFile, class OnSubdirectory>
void file_set_for_each_child(const FileSet& files, std::string_view dir, OnFile on_file,
                             OnSubdirectory on_subdirectory) {
    const InventorySlice slice = file_set_entries_under(files, dir);
    const std::size_t prefix = dir.empty() ? 0 : dir.size() + 1;
    auto it = slice.begin();
    while (it != slice.end()) {
        const std::string_view path = it->path;
        const std::string_view name = path.substr(prefix);
        const std::size_t slash = name.find('/');
        if (slash == std::string_view::npos) {
            on_file(path, name);
            ++it;
        } else {
            const std::string_view subdirectory = path.substr(0, prefix + slash);
            const InventorySlice below{it, file_set_past_directory(it, slice.end(), subdirectory)};
            on_subdirectory(subdirectory, below);
            it = below.end();
        }
    }
}

// Inventory mode with script discovery on: the source files below `dir` that
// a script pattern matches, ordered by pattern, then path.
std::vector<std::string> file_set_script_hint_matches(const FileSet& files, std::string_view dir);

bool file_set_is_requested(const FileSet& files, std::string_view path);

// A later read of this path records a request even for a source file.
void file_set_mark_wanted(FileSet& files, std::string path);

void file_set_enable_script_discovery(FileSet& files);

// True while some ".gitignore" of the inventory still lacks its content.
bool file_set_needs_ignore_rules(const FileSet& files);

// The requests of this call: the pending requests of the lowest priority
// class, in path order, within the batch cap and the `max_files` budget.
std::vector<FileRequest> file_set_requests(FileSet& files);

// The bytes of a regular file of at most kMaxDiskFileBytes, or nothing on
// any failure (missing, not a regular file, unreadable, too large).
std::optional<std::string> read_file_capped(const std::filesystem::path& path);

// A disk file read as a manifest is read through `file_set_read`: capped,
// valid UTF-8, and without a leading byte order mark; nothing otherwise.
std::optional<std::string> read_text_file_capped(const std::filesystem::path& path);

// The same for an open descriptor, which must be a regular file; closes `fd`.
std::optional<std::string> read_regular_file_capped(int fd);

// The same read, telling why it gave nothing, for callers that report it:
// the walk reads ignore files through it from the directory it holds open.
enum class CappedReadStatus : std::uint8_t { read, not_regular, too_large, failed };
struct CappedRead {
    CappedReadStatus status = CappedReadStatus::failed;
    std::string bytes;  // what was read
    int error = 0;      // the errno of a failure (of the open, when `fd` was negative)
};
CappedRead read_regular_file_capped_with_reason(int fd);

// The bytes open with the version line of a Git LFS pointer file.
bool is_lfs_pointer(std::string_view bytes);

// Nothing when `path` is a normalized repository-relative POSIX path, else
// the message that refuses it.
std::optional<std::string> check_normalized_path(std::string_view path);

// The inventory-mode FileSet of one `analyze` call, or the message that says
// why the inventory is inconsistent. `entries` come in the caller's order
// and `contents` in the order supplied (a path given twice keeps the later
// content); input that is already in path order is not sorted again. The
// set views the texts of both, which must outlive it. Touches no Python
// object, so it runs without the interpreter lock.
std::variant<std::unique_ptr<FileSet>, std::string> build_inventory_file_set(
    std::vector<InventoryEntry> entries, std::vector<ProvidedContent> contents,
    std::vector<std::string> script_patterns, std::optional<std::uint64_t> max_files,
    std::uint64_t max_file_bytes, std::optional<std::uint64_t> max_depth);

// Bounds on the ignore rules of one call other than those every call has
// (tests lower them); an empty one keeps the call's own.
struct IgnoreLimits {
    std::optional<std::uint64_t> match_work = std::nullopt;   // units of matching work, about a nanosecond each
    std::optional<std::uint64_t> rule_memory = std::nullopt;  // bytes of compiled rules
};

// The same within other bounds on ignore rules.
std::variant<std::unique_ptr<FileSet>, std::string> build_inventory_file_set(
    std::vector<InventoryEntry> entries, std::vector<ProvidedContent> contents,
    std::vector<std::string> script_patterns, std::optional<std::uint64_t> max_files,
    std::uint64_t max_file_bytes, std::optional<std::uint64_t> max_depth, const IgnoreLimits& ignore_limits);

}  // namespace vossik
