/*
 * Parses, prints and orders versions. parse_version trims the text and runs the shared scanners
 * for the release head, the suffixes and the local label in that order, stopping at the first
 * error; to_string writes the fields back in their normalised spelling. compare goes from the most
 * to the least significant field, epoch, release, pre-release rank, post, dev, local, and returns
 * at the first difference, comparing digit strings by value.
 */
#include <algorithm>

#include "pep440/detail/scan.h"
#include "pep440/pep440.h"

namespace vossik::pep440 {
namespace {

using detail::compare_numbers;

[[nodiscard]] bool is_numeric(std::string_view segment) {
    return std::all_of(segment.begin(), segment.end(), detail::is_digit);
}

// Release numbers compare as if the shorter one were padded with zeros.
[[nodiscard]] std::strong_ordering compare_release(const std::vector<std::string>& a,
                                                   const std::vector<std::string>& b) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view x = i < a.size() ? std::string_view(a[i]) : "0";
        const std::string_view y = i < b.size() ? std::string_view(b[i]) : "0";
        if (const auto c = compare_numbers(x, y); c != 0) return c;
    }
    return std::strong_ordering::equal;
}

// Where the pre-release part places a version among those of one release:
// a bare development release before every pre-release, a final or
// post-release after them.
[[nodiscard]] std::strong_ordering compare_pre(const Version& a, const Version& b) {
    // Rank 0 is a dev release with neither pre nor post part (1.0.dev1), 1 is any pre-release, 2
    // is a final or post-release, including 1.0.post1.dev1, whose dev part is ordered later.
    const auto rank = [](const Version& v) {
        if (v.pre) return 1;
        return (!v.post && v.dev) ? 0 : 2;
    };
    // Equal ranks without a pre part are settled later by post and dev; with pre parts on both
    // sides the kind decides, then the number.
    if (const auto c = rank(a) <=> rank(b); c != 0 || !a.pre) return c;
    if (const auto c = a.pre->kind <=> b.pre->kind; c != 0) return c;
    return compare_numbers(a.pre->number, b.pre->number);
}

// An absent part sorts first (`absent_first`) or last.
[[nodiscard]] std::strong_ordering compare_optional(const std::optional<std::string>& a,
                                                    const std::optional<std::string>& b,
                                                    bool absent_first) {
    // An absent post sorts before a present one (1.0 < 1.0.post0); an absent dev sorts after one
    // (1.0.dev5 < 1.0).
    if (a && b) return compare_numbers(*a, *b);
    if (!a && !b) return std::strong_ordering::equal;
    return (!a == absent_first) ? std::strong_ordering::less : std::strong_ordering::greater;
}

// Segment by segment: a word sorts before a number, words compare as text,
// numbers by value; a label that is a prefix of another sorts first.
[[nodiscard]] std::strong_ordering compare_local(const std::vector<std::string>& a,
                                                 const std::vector<std::string>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const bool x_numeric = is_numeric(a[i]);
        const bool y_numeric = is_numeric(b[i]);
        // false < true puts a text segment before a numeric one, so +abc < +1.
        std::strong_ordering c = x_numeric <=> y_numeric;
        if (c == 0) c = x_numeric ? compare_numbers(a[i], b[i]) : a[i].compare(b[i]) <=> 0;
        if (c != 0) return c;
    }
    // With all shared segments equal, the shorter label sorts first: +1 < +1.0.
    return a.size() <=> b.size();
}

}  // namespace

Parsed<Version> parse_version(std::string_view text) {
    std::size_t offset = 0;
    // Scanner errors are positioned in the trimmed body; offset shifts them back into text.
    const std::string_view body = detail::trim(text, offset);
    detail::Cursor cursor{body, 0};
    Parsed<Version> result;
    Version version;
    if (!detail::scan_release_head(cursor, version, result.error) ||
        !detail::scan_suffixes(cursor, version, result.error) ||
        !detail::scan_local(cursor, version, result.error)) {
        result.error.position += offset;
        return result;
    }
    if (!cursor.at_end()) {
        result.error = detail::make_error("unexpected text in version", offset + cursor.pos);
        return result;
    }
    result.value = std::move(version);
    return result;
}

std::string to_string(const Version& version) {
    std::string out;
    // The epoch is written only when it is not zero, so a parsed "0!1.0" prints as "1.0".
    if (version.epoch != "0") out += version.epoch + "!";
    for (std::size_t i = 0; i < version.release.size(); ++i) {
        if (i != 0) out += '.';
        out += version.release[i];
    }
    if (version.pre) {
        constexpr std::string_view kinds[] = {"a", "b", "rc"};
        out += kinds[static_cast<int>(version.pre->kind)];
        out += version.pre->number;
    }
    if (version.post) out += ".post" + *version.post;
    if (version.dev) out += ".dev" + *version.dev;
    for (std::size_t i = 0; i < version.local.size(); ++i) {
        out += i == 0 ? '+' : '.';
        out += version.local[i];
    }
    return out;
}

std::strong_ordering compare(const Version& a, const Version& b) {
    if (const auto c = compare_numbers(a.epoch, b.epoch); c != 0) return c;
    if (const auto c = compare_release(a.release, b.release); c != 0) return c;
    if (const auto c = compare_pre(a, b); c != 0) return c;
    if (const auto c = compare_optional(a.post, b.post, true); c != 0) return c;
    if (const auto c = compare_optional(a.dev, b.dev, false); c != 0) return c;
    // When at least one label is empty, no label sorts first and two empty labels are equal: 1.0 <
    // 1.0+x.
    if (a.local.empty() || b.local.empty()) return !a.local.empty() <=> !b.local.empty();
    return compare_local(a.local, b.local);
}

bool is_prerelease(const Version& version) {
    return version.pre.has_value() || version.dev.has_value();
}

}  // namespace vossik::pep440
