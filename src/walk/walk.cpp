#include "walk/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "base/owned_fd.h"
#include "base/repo_path.h"
#include "base/utf8.h"
#include "fileset/pruned_directories.h"
#include "gitignore/ignore_stack.h"
#include "walk/detail/directory.h"
#include "walk/detail/ignore_files.h"

namespace vossik {

namespace {

using walk_detail::DirectoryEntry;
using walk_detail::Listing;

// Directories that keep their descriptor open at once. Deeper trees close
// the descriptors of directories higher up and reopen them, checked by
// identity, when the walk climbs back; a deep tree thus never runs out of
// descriptors.
constexpr std::size_t kMaxOpenDirectories = 64;

// Longest relative path of a directory the walk enters. Nothing longer could
// be opened by path afterwards, and the reads of file-system mode go by path
// below the root.
constexpr std::size_t kMaxDirectoryPathBytes = 4096;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    friend auto operator<=>(const Identity&, const Identity&) = default;
};

// One directory of the current descent. Its relative path is the start of
// the walk's path buffer, `path_length` bytes long ("" for the root).
struct Frame {
    OwnedFd fd;  // none while closed to save descriptors
    std::size_t path_length = 0;
    bool entered_through_link = false;
    // A followed link lies on the path from the root to here. A read by path
    // resolves such a link again, and may then fail where the walk did not,
    // so nothing here is read ahead.
    bool below_link = false;
    bool path_is_utf8 = true;
    std::uint64_t depth = 0;  // components of the relative path
    Identity identity;
    Listing listing;
    std::size_t next = 0;
    // The directory's own ignore files, when it has any, held by pointer:
    // the layers of deeper frames link to it.
    std::unique_ptr<gitignore::IgnoreLayer> own_layer;
    const gitignore::IgnoreLayer* layers = nullptr;  // the nearest layer in force here
    bool gitignore_is_lfs_pointer = false;
};

std::string quoted_relative(std::string_view relative) {
    std::string quoted = "`";
    quoted += to_lossy_utf8(relative.empty() ? std::string_view(".") : relative);
    quoted += '`';
    return quoted;
}

// The listing's type of an entry whose metadata had to be looked at.
unsigned char listing_type(mode_t mode) {
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISREG(mode)) return DT_REG;
    if (S_ISLNK(mode)) return DT_LNK;
    return DT_UNKNOWN;
}

// A followed link, resolved once: a descriptor that pins what it leads to.
struct LinkTarget {
    OwnedFd fd;  // O_PATH
    struct stat status {};
};

class Walk {
public:
    Walk(const std::filesystem::path& root, std::optional<std::uint64_t> max_files, bool follow_symlinks,
         const std::vector<std::string>& extra_ignore_files, std::optional<std::uint64_t> max_depth,
         const IgnoreLimits& ignore_limits, std::span<const std::string_view> read_ahead_names, FileSet& files)
        : root_(root),
          root_display_(to_lossy_utf8(root.native())),
          max_files_(max_files),
          follow_symlinks_(follow_symlinks),
          extra_ignore_files_(extra_ignore_files),
          max_depth_(max_depth),
          read_ahead_names_(read_ahead_names),
          files_(files),
          budget_(gitignore::ignore_budget(ignore_limits.match_work, ignore_limits.rule_memory)) {}

    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    void run() {
        OwnedFd fd(retry_on_interrupt([&] { return ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK); }));
        struct stat status {};
        if (!fd) {
            const int error = errno;
            if (::stat(root_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
                files_.problems.push_back({root_display_, std::string(kScanRootUnusable)});
            } else {
                walker_problem("cannot open directory " + quoted_relative("") + ": " + walk_detail::error_text(error));
            }
            return;
        }
        if (auto resolved = descriptor_path(fd.get())) canonical_root_ = std::move(*resolved);
        // The set keeps the root that was listed for every later read.
        files_.root_descriptor.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        Frame root;
        if (::fstat(fd.get(), &status) == 0) root.identity = {status.st_dev, status.st_ino};
        root.fd = std::move(fd);
        enter(std::move(root));
        while (!stack_.empty() && !stopped_) step();
    }

private:
    // Every ignore file that a budget cut, once, when it was cut: from then
    // on its rules are not applied.
    void report_cut_ignore_files() {
        for (; cut_reported_ < budget_.cut.size(); ++cut_reported_) {
            const gitignore::CutIgnoreFile& cut = budget_.cut[cut_reported_];
            files_.problems.push_back({to_lossy_utf8(cut.path), std::string(cut.reason)});
        }
    }

    void walker_problem(std::string message) { files_.problems.push_back({root_display_, std::move(message)}); }

    void entry_problem(std::string message) { files_.problems.push_back({to_lossy_utf8(path_), std::move(message)}); }

    // Lists a directory whose descriptor is open, whose path is the path
    // buffer, and makes it the current one.
    void enter(Frame frame) {
        frame.path_length = path_.size();
        frame.listing = walk_detail::list_directory(frame.fd.get(), listing_buffer_);
        if (frame.listing.error != 0) {
            walker_problem("cannot read directory " + quoted_relative(path_) + ": " +
                           walk_detail::error_text(frame.listing.error));
        }
        walk_detail::DirectoryIgnoreFiles ignore_files =
            walk_detail::read_directory_ignore_files(frame.fd.get(), frame.listing, extra_ignore_files_, path_, budget_);
        report_cut_ignore_files();
        frame.gitignore_is_lfs_pointer = ignore_files.gitignore_is_lfs_pointer;
        for (FileProblem& problem : ignore_files.problems) {
            problem.path = to_lossy_utf8(problem.path);
            files_.problems.push_back(std::move(problem));
        }
        frame.layers = stack_.empty() ? nullptr : stack_.back().layers;
        if (ignore_files.layer) {
            ignore_files.layer->parent = frame.layers;
            frame.own_layer = std::move(ignore_files.layer);
            frame.layers = frame.own_layer.get();
        }
        ancestors_.insert(frame.identity);
        stack_.push_back(std::move(frame));
        if (stack_.size() > kMaxOpenDirectories) {
            Frame& far = stack_[stack_.size() - 1 - kMaxOpenDirectories];
            if (far.depth > 0) far.fd.reset();
        }
    }

    void leave() {
        ancestors_.erase(stack_.back().identity);
        stack_.pop_back();
    }

    // The name of a frame below the root, within the path buffer.
    std::string name_of(std::size_t index) const {
        const std::size_t start = index == 1 ? 0 : stack_[index - 1].path_length + 1;
        return path_.substr(start, stack_[index].path_length - start);
    }

    // Reopens the current directory from the nearest ancestor still open,
    // one component at a time, and checks that each is the directory that
    // was listed. The directories passed on the way keep their descriptors
    // when they are within the budget below the current one, so climbing
    // back further costs nothing more.
    bool reopen_current() {
        const std::size_t top = stack_.size() - 1;
        std::size_t open_index = top;
        while (!stack_[open_index].fd) --open_index;
        const std::size_t keep_from = top + 1 > kMaxOpenDirectories ? top + 1 - kMaxOpenDirectories : 0;
        int fd = stack_[open_index].fd.get();
        OwnedFd passing;  // a directory on the way whose frame does not keep it
        for (std::size_t i = open_index + 1; i <= top; ++i) {
            Frame& frame = stack_[i];
            OwnedFd next = walk_detail::open_subdirectory(fd, name_of(i).c_str(), frame.entered_through_link);
            struct stat status {};
            if (!next || ::fstat(next.get(), &status) != 0 ||
                Identity{status.st_dev, status.st_ino} != frame.identity) {
                return false;
            }
            fd = next.get();
            if (i >= keep_from) {
                frame.fd = std::move(next);
            } else {
                passing = std::move(next);
            }
        }
        return true;
    }

    void step() {
        Frame& frame = stack_.back();
        path_.resize(frame.path_length);
        if (frame.next >= frame.listing.entries.size()) {
            leave();
            return;
        }
        if (!frame.fd && !reopen_current()) {
            walker_problem("directory " + quoted_relative(path_) + " changed during the walk");
            frame.next = frame.listing.entries.size();
            return;
        }
        const DirectoryEntry& entry = frame.listing.entries[frame.next++];
        if (!path_.empty()) path_ += '/';
        path_ += frame.listing.name(entry);
        visit(frame, entry);
    }

    // What a link leads to, when links are followed and the target lies
    // inside the root; otherwise the link is not followed, and reported: a
    // scan that left out what a link leads to is not complete.
    std::optional<LinkTarget> follow_link(const Frame& frame, const char* name) {
        LinkTarget target;
        target.fd.reset(retry_on_interrupt([&] { return ::openat(frame.fd.get(), name, O_PATH | O_CLOEXEC); }));
        if (!target.fd || ::fstat(target.fd.get(), &target.status) != 0) {
            entry_problem("metadata unavailable: " + walk_detail::error_text(errno));
            return std::nullopt;
        }
        const auto where = canonical_root_.empty() ? std::nullopt : descriptor_path(target.fd.get());
        if (!canonical_root_.empty() && (!where || !path_is_within(*where, canonical_root_))) {
            entry_problem("symlink target escapes the scan root");
            return std::nullopt;
        }
        return target;
    }

    bool pruned(const Frame& frame, std::string_view name) const {
        if (!is_valid_utf8(name)) return false;
        if (is_always_pruned_directory(name)) return true;
        if (!is_pruned_when_marked(name)) return false;
        for (std::string_view marker : kPruneMarkerFiles) {
            if (walk_detail::exists_below(frame.fd.get(), std::string(name) + "/" + std::string(marker))) return true;
        }
        return false;
    }

    // The listing's type is trusted; only an entry of unknown type, or a
    // link to follow, costs a look at its metadata.
    void visit(Frame& frame, const DirectoryEntry& entry) {
        const char* name = frame.listing.c_name(entry);
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (!walk_detail::stat_entry(frame.fd.get(), name, status)) return;  // gone since the listing
            type = listing_type(status.st_mode);
        }
        std::optional<LinkTarget> target;
        if (type == DT_LNK) {
            if (!follow_symlinks_ || !(target = follow_link(frame, name))) return;
            type = listing_type(target->status.st_mode);
        }
        if (type == DT_DIR || type == DT_REG) {
            const bool is_directory = type == DT_DIR;
            const bool ignored = gitignore::decide(frame.layers, path_, is_directory, budget_).ignored();
            report_cut_ignore_files();
            if (!ignored) {
                if (is_directory) {
                    descend(frame, entry, target ? target->fd.get() : -1);
                } else {
                    record_file(frame, entry, target ? target->fd.get() : -1);
                }
            }
        }
        // FIFOs, sockets, devices: never opened.
    }

    void descend(Frame& frame, const DirectoryEntry& entry, int link_target) {
        const bool through_link = link_target >= 0;
        if (pruned(frame, frame.listing.name(entry))) return;
        // A directory deeper than max_depth could hold no file within it, so
        // it is not entered; files of entered directories are therefore all
        // within the bound.
        const std::uint64_t depth = frame.depth + 1;
        if (max_depth_ && depth > *max_depth_) return;
        if (path_.size() > kMaxDirectoryPathBytes) {
            walker_problem("directory " + quoted_relative(path_) + " is nested too deeply: its path exceeds " +
                           std::to_string(kMaxDirectoryPathBytes) + " bytes");
            return;
        }
        // A followed link is opened through the descriptor that resolved it,
        // so what is listed is what was checked to lie inside the root.
        OwnedFd fd = walk_detail::open_subdirectory(through_link ? link_target : frame.fd.get(),
                                                    through_link ? "." : frame.listing.c_name(entry), false);
        struct stat status {};
        if (!fd || ::fstat(fd.get(), &status) != 0) {
            walker_problem("cannot open directory " + quoted_relative(path_) + ": " + walk_detail::error_text(errno));
            return;
        }
        const Identity identity{status.st_dev, status.st_ino};
        if (ancestors_.count(identity) != 0) {
            walker_problem("file system loop: " + quoted_relative(path_) + " leads back to a directory above it");
            return;
        }
        // Links may reach one directory by many paths, and a few links per
        // level multiply them without bound; a directory is entered through
        // a link only once (its own place in the tree is walked as usual).
        if (through_link && !entered_through_links_.insert(identity).second) {
            walker_problem("directory " + quoted_relative(path_) +
                           " leads to a directory already walked through a link; not walked again");
            return;
        }
        Frame child;
        child.fd = std::move(fd);
        child.entered_through_link = through_link;
        child.below_link = frame.below_link || through_link;
        child.path_is_utf8 = frame.path_is_utf8 && is_valid_utf8(frame.listing.name(entry));
        child.depth = depth;
        child.identity = identity;
        enter(std::move(child));
    }

    void record_file(const Frame& frame, const DirectoryEntry& entry, int link_target) {
        if (max_files_ && files_.inventory.size() >= *max_files_) {
            files_.walk_stopped_at_max_files = true;
            stopped_ = true;
            return;
        }
        const std::string_view name = frame.listing.name(entry);
        if (!frame.path_is_utf8 || !is_valid_utf8(name)) {
            entry_problem("path is not valid UTF-8");
            return;
        }
        if (name == ".gitignore") {
            // The rules were read from the file itself; a followed link is
            // read here, through the descriptor that resolved it.
            bool lfs_pointer = frame.gitignore_is_lfs_pointer;
            if (link_target >= 0) {
                const std::string reopen = "/proc/self/fd/" + std::to_string(link_target);
                const auto bytes = read_file_capped(reopen);
                lfs_pointer = bytes && is_lfs_pointer(*bytes);
            }
            if (lfs_pointer) {
                entry_problem("Git LFS pointer does not contain the file content");
                files_.content_omitted = true;
            }
        }
        // Sizes are not measured here: a read checks the size of the file
        // it opened. Walk order is nearly path order; the order is restored
        // once, at the end.
        files_.inventory.append(path_, 0);
        if (link_target < 0 && !frame.below_link &&
            std::find(read_ahead_names_.begin(), read_ahead_names_.end(), name) != read_ahead_names_.end()) {
            read_ahead(frame, entry);
        }
    }

    // Opening a file by its name in the directory at hand costs the kernel
    // one lookup in a directory it has just used; the later read by path
    // would walk every component again from the root. A file that cannot be
    // read here is not kept: the read by path then meets the same trouble
    // and answers as it always does.
    void read_ahead(const Frame& frame, const DirectoryEntry& entry) {
        if (read_ahead_bytes_ >= kMaxReadAheadBytes) return;
        CappedRead read = walk_detail::read_file_at(frame.fd.get(), frame.listing.c_name(entry));
        if (read.status != CappedReadStatus::read) return;
        read_ahead_bytes_ += read.bytes.size();
        files_.read_ahead.append(path_, std::move(read.bytes));
    }

    const std::filesystem::path& root_;
    const std::string root_display_;
    const std::optional<std::uint64_t> max_files_;
    const bool follow_symlinks_;
    const std::vector<std::string>& extra_ignore_files_;
    const std::optional<std::uint64_t> max_depth_;
    const std::span<const std::string_view> read_ahead_names_;
    FileSet& files_;

    std::string canonical_root_;  // empty when the root's place is unknown
    std::string path_;            // the relative path of the entry at hand
    std::vector<char> listing_buffer_;
    std::vector<Frame> stack_;
    std::set<Identity> ancestors_;  // the directories of the current descent
    std::set<Identity> entered_through_links_;
    gitignore::IgnoreBudget budget_;
    std::size_t cut_reported_ = 0;
    std::uint64_t read_ahead_bytes_ = 0;
    bool stopped_ = false;
};

}  // namespace

std::unique_ptr<FileSet> walk_scan_root(const std::filesystem::path& root, std::optional<std::uint64_t> max_files,
                                        bool follow_symlinks, const std::vector<std::string>& extra_ignore_files,
                                        std::optional<std::uint64_t> max_depth, const IgnoreLimits& ignore_limits,
                                        std::span<const std::string_view> read_ahead_names) {
    auto files = std::make_unique<FileSet>();
    files->mode = FileSetMode::file_system;
    files->root = root;
    files->follow_symlinks = follow_symlinks;
    Walk walk(root, max_files, follow_symlinks, extra_ignore_files, max_depth, ignore_limits, read_ahead_names, *files);
    walk.run();
    files->inventory.restore_order();
    files->read_ahead.restore_order();
    return files;
}

std::unique_ptr<FileSet> walk_scan_root(const std::filesystem::path& root, std::optional<std::uint64_t> max_files,
                                        bool follow_symlinks, const std::vector<std::string>& extra_ignore_files,
                                        std::optional<std::uint64_t> max_depth,
                                        std::span<const std::string_view> read_ahead_names) {
    return walk_scan_root(root, max_files, follow_symlinks, extra_ignore_files, max_depth, IgnoreLimits{},
                          read_ahead_names);
}

}  // namespace vossik
