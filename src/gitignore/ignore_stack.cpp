/*
 * Answers whether a path is ignored by walking linked layers of compiled ignore files, source by
 * source and deepest layer first, with every match charged to one shared IgnoreBudget. decide_in
 * asks the files of one source in one layer, newest first. decide serves a walk that has already
 * ruled on the parent directories, while enter_directory records each layer's ruling on a
 * directory so that decide_with_parents can fall back to it for paths below. Files cut by a spent
 * budget are logged once in the budget and give no opinion from then on.
 */
#include "gitignore/ignore_stack.h"

#include <iterator>

namespace vossik::gitignore {

namespace {

using SourceDecisions = std::array<IgnoreDecision, kIgnoreSourceCount>;

// The files of one source in one layer: the last file read with a matching
// rule decides, as if the files were one text.
IgnoreDecision decide_in(const std::vector<IgnoreFile>& files, std::string_view relative, bool is_directory,
                         IgnoreBudget& budget) {
    // Scanning from the last file read makes later files win, as if their text were appended to
    // the earlier ones.
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        // With no matching work left, matching_rule is not called at all and the file counts as
        // cut.
        const RuleMatch found = budget.match.remaining == 0
                                    ? RuleMatch{nullptr, true}
                                    : matching_rule(file->rules, relative, is_directory, budget.match);
        if (found.cut) {
            // The set keys files by address, so each is logged once however many paths it fails
            // on; the scan then moves on to earlier files.
            if (budget.cut_while_matching.insert(&*file).second) budget.cut.push_back({file->path, kMatchingWorkSpent});
            continue;
        }
        // The decision points at the file inside the layer's vector, so it stays valid only while
        // that vector is neither grown nor destroyed.
        if (found.rule != nullptr) return {verdict_of(found.rule), &*file, found.rule};
    }
    return {};
}

// Counts the layers from `layer` up to the top: the top layer alone gives 1, and none gives 0.
std::size_t chain_length(const IgnoreLayer* layer) {
    std::size_t length = 0;
    for (; layer != nullptr; layer = layer->parent) ++length;
    return length;
}

}  // namespace

IgnoreBudget ignore_budget(std::optional<std::uint64_t> match_work, std::optional<std::uint64_t> rule_memory) {
    IgnoreBudget budget;
    if (match_work) budget.match.remaining = *match_work;
    if (rule_memory) budget.memory.remaining = *rule_memory;
    return budget;
}

std::optional<IgnoreFile> compile_ignore_file(std::string path, std::string_view text, std::vector<LineError>& errors,
                                              IgnoreBudget& budget) {
    IgnoreFile file{std::move(path), {}};
    // Refusals are gathered apart and passed on only after add_text succeeds, so a cut file
    // reports no line errors.
    std::vector<LineError> file_errors;
    if (!add_text(file.rules, text, file_errors, budget.memory)) {
        // The path can be moved into the cut record because the file itself is dropped.
        budget.cut.push_back({std::move(file.path), kRuleMemorySpent});
        return std::nullopt;
    }
    errors.insert(errors.end(), std::make_move_iterator(file_errors.begin()), std::make_move_iterator(file_errors.end()));
    return file;
}

void add_ignore_file(IgnoreLayer& layer, IgnoreSource source, IgnoreFile file) {
    if (file.rules.rules.empty()) return;
    // The source's enum value indexes the layer's array, so IgnoreSource must stay in step with
    // kIgnoreSourceCount.
    layer.sources[static_cast<std::size_t>(source)].push_back(std::move(file));
}

bool has_ignore_files(const IgnoreLayer& layer) {
    for (const auto& files : layer.sources) {
        if (!files.empty()) return true;
    }
    return false;
}

IgnoreDecision decide(const IgnoreLayer* deepest, std::string_view path, bool is_directory, IgnoreBudget& budget) {
    // Source is the outer loop: an opinion from a stronger source at any layer outranks a weaker
    // source at a deeper layer.
    for (std::size_t source = 0; source < kIgnoreSourceCount; ++source) {
        for (const IgnoreLayer* layer = deepest; layer != nullptr; layer = layer->parent) {
            const auto& files = layer->sources[source];
            if (files.empty()) continue;
            // Removing prefix_length bytes makes the path relative to the layer's directory: with
            // prefix_length 4 for "src/", "src/a.o" is matched as "a.o".
            const IgnoreDecision decision = decide_in(files, path.substr(layer->prefix_length), is_directory, budget);
            if (decision.verdict != Verdict::none) return decision;
        }
    }
    return {};
}

DirectoryVerdicts top_directory_verdicts(const IgnoreLayer* top) {
    DirectoryVerdicts verdicts;
    verdicts.deepest = top;
    // One empty entry per layer: no layer has an opinion on the top directory, which lies at or
    // above every layer's own directory.
    verdicts.inherited.resize(chain_length(top));
    return verdicts;
}

DirectoryVerdicts enter_directory(const DirectoryVerdicts& parent, std::string_view directory,
                                  const IgnoreLayer* own, IgnoreBudget& budget) {
    DirectoryVerdicts verdicts;
    verdicts.deepest = own != nullptr ? own : parent.deepest;
    verdicts.inherited.reserve(parent.inherited.size() + (own != nullptr ? 1 : 0));
    // The directory's own files say nothing about the directory itself.
    if (own != nullptr) verdicts.inherited.emplace_back();
    std::size_t index = 0;
    // `index` walks parent.inherited in step with the chain from parent.deepest, which must match
    // it in length and order.
    for (const IgnoreLayer* layer = parent.deepest; layer != nullptr; layer = layer->parent, ++index) {
        SourceDecisions decisions;
        for (std::size_t source = 0; source < kIgnoreSourceCount; ++source) {
            const auto& files = layer->sources[source];
            if (files.empty()) continue;
            decisions[source] = decide_in(files, directory.substr(layer->prefix_length), true, budget);
            // A layer silent on the directory passes on what it said of the nearest parent, so
            // each entry holds the ruling on the directory or its closest ancestor.
            if (decisions[source].verdict == Verdict::none) decisions[source] = parent.inherited[index][source];
        }
        // Pushed after the own layer's empty entry, the entries stay deepest first, one per layer
        // of the new chain; sources without files keep an empty decision.
        verdicts.inherited.push_back(decisions);
    }
    return verdicts;
}

IgnoreDecision decide_with_parents(const DirectoryVerdicts& directory, std::string_view path, bool is_directory,
                                   IgnoreBudget& budget) {
    for (std::size_t source = 0; source < kIgnoreSourceCount; ++source) {
        std::size_t index = 0;
        for (const IgnoreLayer* layer = directory.deepest; layer != nullptr; layer = layer->parent, ++index) {
            const auto& files = layer->sources[source];
            if (files.empty()) continue;
            IgnoreDecision decision = decide_in(files, path.substr(layer->prefix_length), is_directory, budget);
            // Within one source the deepest layer that rules on the path, or else on one of its
            // directories through `inherited`, decides: with a top layer ignoring "build/",
            // "build/x.o" finds no rule of its own and takes the ignored ruling recorded when
            // "build" was entered.
            if (decision.verdict == Verdict::none) decision = directory.inherited[index][source];
            if (decision.verdict != Verdict::none) return decision;
        }
    }
    return {};
}

}  // namespace vossik::gitignore
