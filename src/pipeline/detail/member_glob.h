// uv member and exclude globs, compiled once and matched against many
// directories from a budget, for the workspace summary and the climb alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glob/glob.h"

namespace vossik {

// The glob without its leading "./"; nothing when the matcher refuses it.
[[nodiscard]] std::optional<glob::Glob> compile_member_glob(std::string_view glob);

// The member globs of one uv workspace over a list of candidate directories.
// Each exclude glob and each member glob is tried on every candidate and
// paid for from `budget`; once it cannot pay, every later glob is left
// untried and the matcher says so.
class MemberGlobMatcher {
public:
    // `skipped` marks candidates that are never members (empty: none is).
    MemberGlobMatcher(std::vector<std::string_view> candidates, std::vector<bool> skipped,
                      const std::vector<std::string>& excludes, glob::TestBudget& budget);

    // Whether the budget ran out.
    [[nodiscard]] bool cut() const { return cut_; }

    // Calls `visit` with every candidate that `member` selects: not skipped,
    // matched, not excluded. False when the budget cannot pay for it.
    template <typename Visit>
    bool select(std::string_view member, Visit&& visit) {
        const std::optional<glob::Glob> compiled = compile_member_glob(member);
        if (!compiled) return !cut_;
        if (!pay_for(member)) return false;
        for (std::size_t i = 0; i < candidates_.size(); ++i) {
            if (!skipped_[i] && !excluded_[i] && glob::glob_matches(*compiled, candidates_[i])) visit(candidates_[i]);
        }
        return true;
    }

private:
    bool pay_for(std::string_view glob);

    std::vector<std::string_view> candidates_;
    std::vector<bool> skipped_;
    std::vector<bool> excluded_;
    std::size_t candidate_bytes_ = 0;
    glob::TestBudget& budget_;
    bool cut_ = false;
};

}  // namespace vossik
