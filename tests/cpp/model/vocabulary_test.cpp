/*
 * Checks that each vocabulary enum reads back from its own spelling, and that parsing accepts only
 * exact spellings. The round-trip helper walks each spelling table by index, so it relies on an
 * enum's values running from zero in table order.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <tuple>

#include "model/vocabulary.h"

namespace vossik {
namespace {

template <Vocabulary E>
void expect_round_trip() {
    const auto table = spellings(E{});
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Casting the index to E assumes value i is spelled table[i]; the table entry is streamed
        // into the failure message so a broken entry is named.
        const E value = static_cast<E>(i);
        EXPECT_EQ(parse_spelling<E>(spelling(value)), value) << table[i];
    }
}

TEST(Vocabulary, EverySpellingReadsBackAsItsValue) {
    expect_round_trip<ScanStatus>();
    expect_round_trip<Completeness>();
    expect_round_trip<Severity>();
    expect_round_trip<TechnologyKind>();
    expect_round_trip<TechnologyRole>();
    expect_round_trip<Confidence>();
    expect_round_trip<EvidenceKind>();
    expect_round_trip<EntrypointKind>();
    expect_round_trip<EntrypointSource>();
    expect_round_trip<Ecosystem>();
    expect_round_trip<PackageManager>();
    expect_round_trip<ManifestKind>();
    expect_round_trip<FileRequestReason>();
    expect_round_trip<WorkspaceKind>();
}

TEST(Vocabulary, OnlyExactSpellingsAreRead) {
    EXPECT_EQ(parse_spelling<PackageManager>("pnpm"), PackageManager::pnpm);
    EXPECT_EQ(parse_spelling<TechnologyKind>("ui-framework"), TechnologyKind::ui_framework);
    EXPECT_EQ(parse_spelling<FileRequestReason>("ignore rules"), FileRequestReason::ignore_rules);
    // A change of case, a trailing space, a prefix, a version suffix and an empty text must all be
    // rejected: there is no trimming, case folding or prefix match.
    for (const char* text : {"", "PNPM", "pnpm ", "pnp", "pnpm@9", "unknown"}) {
        EXPECT_FALSE(parse_spelling<PackageManager>(text).has_value()) << text;
    }
    EXPECT_FALSE(parse_spelling<TechnologyKind>("ui_framework").has_value());
}

}  // namespace
}  // namespace vossik
