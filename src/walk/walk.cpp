#include "walk/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>

#include "base/utf8.h"
#include "fileset/pruned_directories.h"
#include "walk/detail/directory.h"
#include "walk/detail/ignore_files.h"

namespace vossik {

namespace {

using walk_detail::DirectoryEntry;

// Directories that keep their descriptor open at once. Deeper trees close
// the descriptors of directories higher up and reopen them, checked by
// identity, when the walk climbs back; a deep tree thus never runs out of
// descriptors.
constexpr std::size_t kMaxOpenDirectories = 64;

// Longest relative path of a directory the walk enters. Every frame keeps
// its path, so without a bound a hostile chain of directories would cost
// memory quadratic in its depth; nothing longer could be opened by path
// afterwards anyway.
constexpr std::size_t kMaxDirectoryPathBytes = 4096;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    friend auto operator<=>(const Identity&, const Identity&) = default;
};

struct Frame {
    int fd = -1;                 // -1 while closed to save descriptors
    std::string relative;        // "" for the root
    std::string name;            // the entry name in the parent
    bool entered_through_link = false;
    std::uint64_t depth = 0;     // components of `relative`
    Identity identity;
    std::vector<DirectoryEntry> entries;
    std::size_t next = 0;
    // The directory's own ignore files, when it has any, held by pointer:
    // the layers of deeper frames link to it.
    std::unique_ptr<gitignore::IgnoreLayer> own_layer;
    const gitignore::IgnoreLayer* layers = nullptr;  // the nearest layer in force here
    bool gitignore_is_lfs_pointer = false;
};

std::string quoted_relative(std::string_view relative) {
    return "`" + to_lossy_utf8(relative.empty() ? std::string_view(".") : relative) + "`";
}

// The listing's name for a file type (DT_UNKNOWN for the special files the
// walk never touches).
unsigned char listing_type(mode_t mode) {
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISREG(mode)) return DT_REG;
    if (S_ISLNK(mode)) return DT_LNK;
    return DT_UNKNOWN;
}

// Is `path` the canonical root or below it, compared by whole components?
bool is_inside(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

std::optional<std::string> canonical(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

class Walk {
public:
    Walk(const std::filesystem::path& root, std::optional<std::uint64_t> max_files, bool follow_symlinks,
         const std::vector<std::string>& extra_ignore_files, std::optional<std::uint64_t> max_depth,
         FileSet& files)
        : root_(root),
          root_text_(root.native()),
          root_display_(to_lossy_utf8(root.native())),
          max_files_(max_files),
          follow_symlinks_(follow_symlinks),
          extra_ignore_files_(extra_ignore_files),
          max_depth_(max_depth),
          files_(files) {}

    ~Walk() {
        for (const Frame& frame : stack_) walk_detail::close_descriptor(frame.fd);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    void run() {
        struct stat status {};
        if (::stat(root_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            files_.problems.push_back({root_display_, std::string(kScanRootUnusable)});
            return;
        }
        if (auto resolved = canonical(root_text_)) canonical_root_ = std::move(*resolved);
        const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            walker_problem("cannot open directory " + quoted_relative("") + ": " + walk_detail::error_text(errno));
            return;
        }
        Frame root;
        root.fd = fd;
        if (::fstat(fd, &status) == 0) root.identity = {status.st_dev, status.st_ino};
        enter(std::move(root));
        while (!stack_.empty() && !stopped_) step();
    }

private:
    void walker_problem(std::string message) { files_.problems.push_back({root_display_, std::move(message)}); }

    void entry_problem(std::string_view relative, std::string message) {
        files_.problems.push_back({to_lossy_utf8(relative), std::move(message)});
    }

    // Lists a directory whose descriptor is open and makes it the current one.
    void enter(Frame frame) {
        walk_detail::Listing listing = walk_detail::list_directory(frame.fd);
        if (listing.error != 0) {
            walker_problem("cannot read directory " + quoted_relative(frame.relative) + ": " +
                           walk_detail::error_text(listing.error));
        }
        frame.entries = std::move(listing.entries);
        walk_detail::DirectoryIgnoreFiles ignore_files = walk_detail::read_directory_ignore_files(
            frame.fd, frame.entries, extra_ignore_files_, frame.relative);
        frame.gitignore_is_lfs_pointer = ignore_files.gitignore_is_lfs_pointer;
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
            if (far.depth > 0 && far.fd >= 0) {
                walk_detail::close_descriptor(far.fd);
                far.fd = -1;
            }
        }
    }

    void leave() {
        Frame& frame = stack_.back();
        walk_detail::close_descriptor(frame.fd);
        ancestors_.erase(frame.identity);
        stack_.pop_back();
    }

    // Reopens the current directory from the nearest ancestor still open,
    // one component at a time, and checks that each is the directory that
    // was listed. The directories passed on the way keep their descriptors
    // when they are within the budget below the current one, so climbing
    // back further costs nothing more.
    bool reopen_current() {
        const std::size_t top = stack_.size() - 1;
        std::size_t open_index = top;
        while (stack_[open_index].fd < 0) --open_index;
        const std::size_t keep_from = top + 1 > kMaxOpenDirectories ? top + 1 - kMaxOpenDirectories : 0;
        int fd = stack_[open_index].fd;
        bool held_by_frame = true;
        for (std::size_t i = open_index + 1; i <= top; ++i) {
            Frame& frame = stack_[i];
            const int next = walk_detail::open_subdirectory(fd, frame.name, frame.entered_through_link);
            if (!held_by_frame) walk_detail::close_descriptor(fd);
            if (next < 0) return false;
            struct stat status {};
            if (::fstat(next, &status) != 0 || Identity{status.st_dev, status.st_ino} != frame.identity) {
                walk_detail::close_descriptor(next);
                return false;
            }
            fd = next;
            held_by_frame = i >= keep_from;
            if (held_by_frame) frame.fd = next;
        }
        return true;
    }

    void step() {
        Frame& frame = stack_.back();
        if (frame.next >= frame.entries.size()) {
            leave();
            return;
        }
        if (frame.fd < 0 && !reopen_current()) {
            walker_problem("directory " + quoted_relative(frame.relative) + " changed during the walk");
            frame.next = frame.entries.size();
            return;
        }
        const DirectoryEntry& entry = frame.entries[frame.next++];
        std::string relative = frame.relative.empty() ? entry.name : frame.relative + "/" + entry.name;
        visit(frame, entry, std::move(relative));
    }

    // The target of a link, when links are followed and the target resolves
    // to a place inside the root; otherwise the link is not followed. A link
    // that leads out is dropped without a word; one whose target cannot be
    // resolved is reported.
    bool follow_link(const Frame& frame, const DirectoryEntry& entry, std::string_view relative,
                     struct stat& status) {
        std::optional<std::string> target;
        if (!canonical_root_.empty()) target = canonical(root_text_ + "/" + std::string(relative));
        if (!target) {
            if (!walk_detail::stat_entry(frame.fd, entry.name, true, status)) {
                entry_problem(relative, "metadata unavailable: " + walk_detail::error_text(errno));
            } else {
                entry_problem(relative, "symlink target escapes the scan root");
            }
            return false;
        }
        if (!is_inside(*target, canonical_root_)) return false;
        if (!walk_detail::stat_entry(frame.fd, entry.name, true, status)) {
            entry_problem(relative, "metadata unavailable: " + walk_detail::error_text(errno));
            return false;
        }
        return true;
    }

    bool opened_inside_root(int fd) const {
        const auto where = canonical("/proc/self/fd/" + std::to_string(fd));
        return where && is_inside(*where, canonical_root_);
    }

    bool pruned(const Frame& frame, const std::string& name) const {
        if (!is_valid_utf8(name)) return false;
        if (is_always_pruned_directory(name)) return true;
        if (!is_pruned_when_marked(name)) return false;
        for (std::string_view marker : kPruneMarkerFiles) {
            if (walk_detail::exists_below(frame.fd, name + "/" + std::string(marker))) return true;
        }
        return false;
    }

    void visit(Frame& frame, const DirectoryEntry& entry, std::string relative) {
        struct stat status {};
        bool have_status = false;
        unsigned char type = entry.type;
        bool through_link = false;
        if (type == DT_UNKNOWN) {
            if (!walk_detail::stat_entry(frame.fd, entry.name, false, status)) return;  // gone since the listing
            have_status = true;
            type = listing_type(status.st_mode);
        }
        if (type == DT_LNK) {
            if (!follow_symlinks_ || !follow_link(frame, entry, relative, status)) return;
            have_status = true;
            through_link = true;
            type = listing_type(status.st_mode);
        }
        if (type != DT_DIR && type != DT_REG) return;  // FIFOs, sockets, devices: never opened
        const bool is_directory = type == DT_DIR;
        if (gitignore::decide(frame.layers, relative, is_directory).ignored()) return;
        if (is_directory) {
            descend(frame, entry, std::move(relative), through_link);
        } else {
            record_file(frame, entry, relative, have_status ? &status : nullptr, through_link);
        }
    }

    void descend(Frame& frame, const DirectoryEntry& entry, std::string relative, bool through_link) {
        if (pruned(frame, entry.name)) return;
        // A directory deeper than max_depth could hold no file within it, so
        // it is not entered; files of entered directories are therefore all
        // within the bound.
        const std::uint64_t depth = frame.depth + 1;
        if (max_depth_ && depth > *max_depth_) return;
        if (relative.size() > kMaxDirectoryPathBytes) {
            walker_problem("directory " + quoted_relative(relative) + " is nested too deeply: its path exceeds " +
                           std::to_string(kMaxDirectoryPathBytes) + " bytes");
            return;
        }
        const int fd = walk_detail::open_subdirectory(frame.fd, entry.name, through_link);
        if (fd < 0) {
            walker_problem("cannot open directory " + quoted_relative(relative) + ": " + walk_detail::error_text(errno));
            return;
        }
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            walker_problem("cannot open directory " + quoted_relative(relative) + ": " + walk_detail::error_text(errno));
            walk_detail::close_descriptor(fd);
            return;
        }
        // The link was checked by its path; the directory actually opened is
        // checked again, in case the link changed in between.
        if (through_link && !opened_inside_root(fd)) {
            entry_problem(relative, "symlink target escapes the scan root");
            walk_detail::close_descriptor(fd);
            return;
        }
        const Identity identity{status.st_dev, status.st_ino};
        if (ancestors_.count(identity) != 0) {
            walker_problem("file system loop: " + quoted_relative(relative) + " leads back to a directory above it");
            walk_detail::close_descriptor(fd);
            return;
        }
        // Links may reach one directory by many paths, and a few links per
        // level multiply them without bound; a directory is entered through
        // a link only once (its own place in the tree is walked as usual).
        if (through_link && !entered_through_links_.insert(identity).second) {
            walker_problem("directory " + quoted_relative(relative) +
                           " leads to a directory already walked through a link; not walked again");
            walk_detail::close_descriptor(fd);
            return;
        }
        Frame child;
        child.fd = fd;
        child.relative = std::move(relative);
        child.name = entry.name;
        child.entered_through_link = through_link;
        child.depth = depth;
        child.identity = identity;
        enter(std::move(child));
    }

    void record_file(const Frame& frame, const DirectoryEntry& entry, const std::string& relative,
                     const struct stat* known, bool through_link) {
        if (max_files_ && files_.inventory.size() >= *max_files_) {
            files_.walk_stopped_at_max_files = true;
            stopped_ = true;
            return;
        }
        if (!is_valid_utf8(relative)) {
            entry_problem(relative, "path is not valid UTF-8");
            return;
        }
        struct stat status {};
        if (known != nullptr) {
            status = *known;
        } else if (!walk_detail::stat_entry(frame.fd, entry.name, false, status)) {
            entry_problem(relative, "metadata unavailable: " + walk_detail::error_text(errno));
            return;
        }
        if (!S_ISREG(status.st_mode)) return;  // replaced since the listing
        if (entry.name == ".gitignore") {
            // The rules were read from the file itself; a followed link is
            // read here, through the link.
            bool lfs_pointer = frame.gitignore_is_lfs_pointer;
            if (through_link) {
                const auto bytes = walk_detail::read_entry(frame.fd, entry.name, true);
                lfs_pointer = bytes && is_lfs_pointer(*bytes);
            }
            if (lfs_pointer) {
                entry_problem(relative, "Git LFS pointer does not contain the file content");
                files_.content_omitted = true;
            }
        }
        // Walk order is nearly path order, so the end is almost always the
        // right place to insert.
        files_.inventory.emplace_hint(files_.inventory.end(), relative, static_cast<std::uint64_t>(status.st_size));
    }

    const std::filesystem::path& root_;
    const std::string root_text_;
    const std::string root_display_;
    const std::optional<std::uint64_t> max_files_;
    const bool follow_symlinks_;
    const std::vector<std::string>& extra_ignore_files_;
    const std::optional<std::uint64_t> max_depth_;
    FileSet& files_;

    std::string canonical_root_;  // empty when the root cannot be made canonical
    std::vector<Frame> stack_;
    std::set<Identity> ancestors_;  // the directories of the current descent
    std::set<Identity> entered_through_links_;
    bool stopped_ = false;
};

}  // namespace

std::unique_ptr<FileSet> walk_scan_root(const std::filesystem::path& root, std::optional<std::uint64_t> max_files,
                                        bool follow_symlinks, const std::vector<std::string>& extra_ignore_files,
                                        std::optional<std::uint64_t> max_depth) {
    auto files = std::make_unique<FileSet>();
    files->mode = FileSetMode::file_system;
    files->root = root;
    files->follow_symlinks = follow_symlinks;
    Walk walk(root, max_files, follow_symlinks, extra_ignore_files, max_depth, *files);
    walk.run();
    return files;
}

}  // namespace vossik
