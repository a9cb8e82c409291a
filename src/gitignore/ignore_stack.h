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
#include <optional>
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

// The budgets of one call on its ignore files, so that no ignore files make
// a call match without end or fill memory; each is large enough that no
// real repository meets it.
//
// Matching work: a million files under a common ignore template of some
// 150 rules spend a twentieth of it; hostile rules hold a call for seconds
// at most.
inline constexpr std::uint64_t kCallMatchBudget = 2'000'000'000;
// Memory of compiled rules, in bytes: over a million rules of common
// length (such a rule takes about 100 bytes with its text), where large
// repositories hold some thousands. While a file is read its arrays may
// briefly hold more than they keep.
inline constexpr std::uint64_t kCallRuleMemoryBudget = std::uint64_t{128} << 20;

// What a problem says of an ignore file that a budget cut.
inline constexpr std::string_view kMatchingWorkSpent =
    "ignore rules not all applied: the matching work allowed for one call is spent";
inline constexpr std::string_view kRuleMemorySpent =
    "ignore rules not all applied: the memory allowed for the ignore rules of one call is spent";

struct CutIgnoreFile {
    std::string path;
    std::string_view reason;  // one of the texts above

    friend bool operator==(const CutIgnoreFile&, const CutIgnoreFile&) = default;
};

// The budgets of one call, and the ignore files whose rules were not all
// applied because one ran out, each once, in the order they were cut. Once
// the matching work is spent every ignore file consulted is cut: it has no
// opinion from then on. Once the memory is spent every ignore file read
// that holds a rule is cut: its rules are never compiled.
struct IgnoreBudget {
    MatchBudget match{kCallMatchBudget};
    MemoryBudget memory{kCallRuleMemoryBudget};
    std::vector<CutIgnoreFile> cut;
    std::set<const IgnoreFile*> cut_while_matching;
};

// The budgets of a call, with either lowered (tests lower them); none keeps
// the call's own.
IgnoreBudget ignore_budget(std::optional<std::uint64_t> match_work, std::optional<std::uint64_t> rule_memory);

// An ignore file read within the memory the call has left: its rules, or
// nothing when they would take more, and the file is then cut. Refused
// lines are appended to `errors`, only for a file that is not cut.
std::optional<IgnoreFile> compile_ignore_file(std::string path, std::string_view text, std::vector<LineError>& errors,
                                              IgnoreBudget& budget);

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
