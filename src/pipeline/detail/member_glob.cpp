/*
 * Runs uv member and exclude globs over a fixed candidate list, paying for each glob from a shared
 * budget. The constructor marks the candidates hit by any exclude; select later applies one member
 * glob the same way. pay_for is the single gate: once a payment fails, cut_ stays set and every
 * later call fails without spending.
 */
#include "pipeline/detail/member_glob.h"

#include <utility>
#include <variant>

namespace vossik {

std::optional<glob::Glob> compile_member_glob(std::string_view text) {
    while (text.starts_with("./")) text.remove_prefix(2);
    auto compiled = glob::compile_glob(text);
    if (auto* found = std::get_if<glob::Glob>(&compiled)) return std::move(*found);
    return std::nullopt;
}

MemberGlobMatcher::MemberGlobMatcher(std::vector<std::string_view> candidates, std::vector<bool> skipped,
                                     const std::vector<std::string>& excludes, glob::TestBudget& budget)
    : candidates_(std::move(candidates)), skipped_(std::move(skipped)), budget_(budget) {
    // An empty skipped list is padded to one false per candidate.
    skipped_.resize(candidates_.size(), false);
    excluded_.assign(candidates_.size(), false);
    for (const std::string_view candidate : candidates_) candidate_bytes_ += candidate.size();
    for (const std::string& exclude : excludes) {
        const std::optional<glob::Glob> compiled = compile_member_glob(exclude);
        if (!compiled) continue;
        // Stops at the first exclude it cannot pay for; later excludes mark nothing.
        if (!pay_for(exclude)) return;
        for (std::size_t i = 0; i < candidates_.size(); ++i) {
            if (!skipped_[i] && glob::glob_matches(*compiled, candidates_[i])) excluded_[i] = true;
        }
    }
}

bool MemberGlobMatcher::pay_for(std::string_view glob) {
    if (!cut_ && !glob::spend(budget_, glob::glob_test_cost(glob.size(), candidates_.size(), candidate_bytes_))) {
        cut_ = true;
    }
    return !cut_;
}

}  // namespace vossik
