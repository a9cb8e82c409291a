// The ignore files in force inside one directory, and the verdict they give
// on a path. The files of one directory form a layer; each layer links to the
// nearest layer above it, so a walk pushes a layer when it enters a
// directory and drops it when it leaves, and an inventory filter links the
// layers of all its directories once.
//
// Precedence, strongest first: the source (extra ignore files, then
// ".gitignore", then the local exclude file), then the deepest layer, then
// within a layer the last file read, then within a file the last matching
// line. Every answer names the file and the rule that decided it.
//
// Paths are relative to the top of the tree, "/"-separated; each layer sees
// them relative to its own directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gitignore/gitignore.h"

namespace vossik::gitignore {

enum class IgnoreSource : std::uint8_t { extra, gitignore, local_exclude };
inline constexpr std::size_t kIgnoreSourceCount = 3;

// One ignore file that was read: where it lies (relative to the top of the
// tree, as messages name it) and its rules.
struct IgnoreFile {
    std::string path;
    Rules rules;
};

struct IgnoreLayer {
    const IgnoreLayer* parent = nullptr;  // the nearest layer above, or none
    // Bytes of the layer's directory path plus its "/" (0 for the top): a
    // path below the directory, with this many bytes removed, is relative
    // to it.
    std::size_t prefix_length = 0;
    std::array<std::vector<IgnoreFile>, kIgnoreSourceCount> sources;  // each in reading order
};

// Adds a file to its source; a file without a single rule has no opinion
// and is not kept.
void add_ignore_file(IgnoreLayer& layer, IgnoreSource source, IgnoreFile file);

bool has_ignore_files(const IgnoreLayer& layer);

// The verdict on a path and, when some rule had an opinion, which one.
struct IgnoreDecision {
    Verdict verdict = Verdict::none;
    const IgnoreFile* file = nullptr;
    const Rule* rule = nullptr;

    bool ignored() const { return verdict == Verdict::ignored; }
};

// The matching work one call may spend on all its ignore files: enough for
// any real repository (a million files under a common ignore template of
// some 150 rules spend a twentieth of it), little enough that hostile rules
// hold a call for seconds at most.
inline constexpr std::uint64_t kCallMatchBudget = 2'000'000'000;

// The budget of one call, and the ignore files whose rules were not all
// applied because it ran out, each once, in the order they were cut. Once
// the budget is spent every ignore file consulted is cut: it has no opinion
// from then on.
struct IgnoreBudget {
    MatchBudget match{kCallMatchBudget};
    std::vector<const IgnoreFile*> cut;
    std::set<const IgnoreFile*> cut_set;
};

// The path alone, as a walk asks about an entry of a directory it entered:
// the directories above were decided when they were entered, and an ignored
// directory is never entered. `deepest` is the nearest layer at or above the
// entry's directory (none: nothing is ignored).
IgnoreDecision decide(const IgnoreLayer* deepest, std::string_view path, bool is_directory, IgnoreBudget& budget);

// What an inventory filter keeps per directory so that every path below it
// is decided without matching the directory again: for each layer in force
// inside the directory (deepest first) and each source, the opinion of that
// layer on the directory itself or, failing one, on its nearest parent
// below the layer's own directory.
struct DirectoryVerdicts {
    const IgnoreLayer* deepest = nullptr;
    std::vector<std::array<IgnoreDecision, kIgnoreSourceCount>> inherited;
};

// The top directory, whose own layer (or none) is `top`.
DirectoryVerdicts top_directory_verdicts(const IgnoreLayer* top);

// A child of the directory that `parent` describes, given by its path. `own`
// is the child's own layer, whose parent must be `parent.deepest`, or none.
DirectoryVerdicts enter_directory(const DirectoryVerdicts& parent, std::string_view directory,
                                  const IgnoreLayer* own, IgnoreBudget& budget);

// A path inside the directory that `directory` describes: the path itself,
// then its directories upward, per layer; the deepest layer with an opinion
// decides. So a deeper ignore file may re-include a path below a directory
// that a higher one ignores.
IgnoreDecision decide_with_parents(const DirectoryVerdicts& directory, std::string_view path, bool is_directory,
                                   IgnoreBudget& budget);

}  // namespace vossik::gitignore
