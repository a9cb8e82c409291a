/*
 * Parses comma-separated version specifiers and decides whether a version satisfies a whole set.
 * parse_specifier_set splits the text at commas, trims each item and hands it to parse_specifier,
 * which reads the operator from the spelling table and then either keeps the `===` text or scans a
 * version with the shared scanners. contains applies the pre-release rule once over the set and
 * then requires matches to hold for every specifier. matches dispatches on the operator and builds
 * on compare, public_part and under_prefix.
 */
#include <algorithm>
#include <array>

#include "pep440/detail/scan.h"
#include "pep440/pep440.h"

namespace vossik::pep440 {
namespace {

struct OperatorSpelling {
    std::string_view text;
    Operator op;
};

// "===" before "==" and two-character operators before "<" and ">": a shorter
// match would leave a version text that starts with "=".
constexpr std::array<OperatorSpelling, 8> operator_spellings{{
    {"===", Operator::arbitrary},
    {"~=", Operator::compatible},
    {"==", Operator::equal},
    {"!=", Operator::not_equal},
    {"<=", Operator::less_equal},
    {">=", Operator::greater_equal},
    {"<", Operator::less},
    {">", Operator::greater},
}};

[[nodiscard]] bool accepts_local(Operator op) {
    return op == Operator::equal || op == Operator::not_equal;
}

// Parses one trimmed, non-empty specifier; error positions are relative to it.
[[nodiscard]] Parsed<Specifier> parse_specifier(std::string_view text) {
    Parsed<Specifier> result;
    Specifier specifier;
    std::size_t pos = 0;
    for (const OperatorSpelling& spelling : operator_spellings) {
        if (text.starts_with(spelling.text)) {
            specifier.op = spelling.op;
            pos = spelling.text.size();
            break;
        }
    }
    // pos stays 0 only when no spelling matched, since every spelling is at least one character
    // long.
    if (pos == 0) {
        result.error = detail::make_error("expected a comparison operator", 0);
        return result;
    }
    while (const std::size_t n = detail::white_space_length(text, pos)) pos += n;
    specifier.text = std::string(text.substr(pos));

    if (specifier.op == Operator::arbitrary) {
        // Anything but white space, ";" and ")" is compared as text, but
        // there must be some text: "===" alone names no version.
        if (specifier.text.empty()) {
            result.error = detail::make_error("expected a version number", pos);
            return result;
        }
        // at starts at the first ';' or ')' (npos when there is none) and is lowered to the first
        // white space before it, so the error points at the earliest bad byte; for "1.0 )" it is
        // 3, not 4.
        const std::size_t bad = specifier.text.find_first_of(";)");
        if (bad != std::string::npos || detail::contains_white_space(specifier.text)) {
            std::size_t at = bad;
            for (std::size_t i = 0; i < specifier.text.size() && i < at; ++i) {
                if (detail::white_space_length(specifier.text, i) != 0) at = i;
            }
            result.error = detail::make_error("unexpected character in arbitrary version", pos + at);
            return result;
        }
        // A text that also parses as a version keeps that form so names_prerelease can see it;
        // otherwise version stays empty, and matching only compares the text.
        if (Parsed<Version> version = parse_version(specifier.text)) specifier.version = std::move(version.value);
        result.value = std::move(specifier);
        return result;
    }

    detail::Cursor cursor{text, pos};
    Version version;
    if (!detail::scan_release_head(cursor, version, result.error)) return result;
    // A ".*" right after the release makes a prefix match; no pre, post, dev or local part may
    // follow, because the at_end check below refuses anything left over.
    if (cursor.peek() == '.' && cursor.peek(1) == '*') {
        if (!accepts_local(specifier.op)) {
            result.error = detail::make_error("a wildcard is only allowed after '==' or '!='", cursor.pos);
            return result;
        }
        specifier.wildcard = true;
        cursor.pos += 2;
    } else {
        if (!detail::scan_suffixes(cursor, version, result.error)) return result;
        // The '+' is checked before scan_local, so ">=1.0+x" fails with the operator message
        // rather than being accepted.
        if (cursor.peek() == '+' && !accepts_local(specifier.op)) {
            result.error = detail::make_error("a local version is only allowed after '==' or '!='", cursor.pos);
            return result;
        }
        if (!detail::scan_local(cursor, version, result.error)) return result;
    }
    if (!cursor.at_end()) {
        result.error = detail::make_error("unexpected text in specifier", cursor.pos);
        return result;
    }
    // ~= drops its last release number to form a prefix, so ~=1 would leave an empty prefix; the
    // error points at the start of the version.
    if (specifier.op == Operator::compatible && version.release.size() < 2) {
        result.error = detail::make_error("'~=' needs a version with at least two release numbers", pos);
        return result;
    }
    specifier.version = std::move(version);
    result.value = std::move(specifier);
    return result;
}

[[nodiscard]] Version public_part(const Version& version) {
    Version out = version;
    out.local.clear();
    return out;
}

// Whether `version` lies under the release prefix (epoch and the first
// `length` numbers of `prefix`); a shorter release is padded with zeros, so
// 1 lies under 1.0.*.
[[nodiscard]] bool under_prefix(const Version& version, const Version& prefix, std::size_t length) {
    if (version.epoch != prefix.epoch) return false;
    for (std::size_t i = 0; i < length; ++i) {
        // Numbers missing from version count as "0", and plain string equality works because
        // neither side has leading zeros: version 1 under prefix 1.0 with length 2 compares "1"
        // with "1", then "0" with "0".
        const std::string_view own = i < version.release.size() ? std::string_view(version.release[i]) : "0";
        if (own != prefix.release[i]) return false;
    }
    return true;
}

// A wildcard ignores everything after the release prefix. A target without a local label ignores
// the candidate's label, so ==1.0 takes 1.0+x, while a target with a label needs the same label.
[[nodiscard]] bool equals(const Specifier& specifier, const Version& version) {
    const Version& target = *specifier.version;
    if (specifier.wildcard) return under_prefix(version, target, target.release.size());
    if (target.local.empty()) return compare(public_part(version), target) == 0;
    return compare(version, target) == 0;
}

[[nodiscard]] std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

[[nodiscard]] bool matches(const Specifier& specifier, const Version& version) {
    // === compares the candidate's normalised spelling with the written text, ignoring ASCII case:
    // ===1.0 matches version 1.0 but not 1.0.0, which prints as "1.0.0".
    if (specifier.op == Operator::arbitrary) return lowered(to_string(version)) == lowered(specifier.text);
    const Version& target = *specifier.version;
    switch (specifier.op) {
        case Operator::equal:
            return equals(specifier, version);
        case Operator::not_equal:
            return !equals(specifier, version);
        case Operator::less_equal:
            return compare(public_part(version), target) <= 0;
        case Operator::greater_equal:
            return compare(public_part(version), target) >= 0;
        case Operator::compatible:
            // ~=2.2.1 means >=2.2.1 and ==2.2.*.
            return compare(public_part(version), target) >= 0 &&
                   under_prefix(version, target, target.release.size() - 1);
        case Operator::less: {
            // <1.0 leaves out the pre-releases of 1.0 itself (1.0.dev0 and
            // everything up to 1.0) unless it names a pre-release.
            if (compare(version, target) >= 0) return false;
            if (is_prerelease(target)) return true;
            // A dev "0" on a plain target gives its first development release, which sorts below
            // all of that release's pre-releases: <1.0 refuses 1.0a1, 1.0.dev0 and 1.0.dev3 but
            // takes 0.9.post1.
            Version first_prerelease = target;
            first_prerelease.dev = std::string(1, '0');
            return compare(version, first_prerelease) < 0;
        }
        case Operator::greater: {
            // >1.0 leaves out the post-releases of 1.0 itself unless it names
            // a post-release, and always the local versions of 1.0.
            if (compare(version, target) <= 0) return false;
            // The candidate without its post and dev parts equals the target only for a
            // post-release of the target itself: >1.0 refuses 1.0.post2, while >1.0.post1 takes it
            // because its target has a post part.
            if (!target.post && version.post) {
                Version released = public_part(version);
                released.post.reset();
                released.dev.reset();
                if (compare(released, target) == 0) return false;
            }
            // A candidate that differs from the target only by a local label sorts above it but is
            // still refused: >1.0 refuses 1.0+x.
            return version.local.empty() || compare(public_part(version), target) != 0;
        }
        case Operator::arbitrary:
            break;
    }
    return false;
}

// Whether the specifier itself names a pre-release, which lets pre-releases
// match the whole set.
[[nodiscard]] bool names_prerelease(const Specifier& specifier) {
    // != is left out, so !=1.0b1 admits no pre-releases; an unparsable === text has no version and
    // never counts.
    return specifier.op != Operator::not_equal && specifier.version && is_prerelease(*specifier.version);
}

}  // namespace

Parsed<SpecifierSet> parse_specifier_set(std::string_view text) {
    Parsed<SpecifierSet> result;
    SpecifierSet set;
    std::size_t start = 0;
    // `start <= size` also visits the empty item after a trailing comma; an empty text runs once
    // and yields an empty set.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::size_t offset = 0;
        const std::string_view item = detail::trim(text.substr(start, end - start), offset);
        if (!item.empty()) {
            Parsed<Specifier> specifier = parse_specifier(item);
            if (!specifier) {
                result.error = std::move(specifier.error);
                // Item positions become offsets into text: an error at p in the second item of
                // "==1.0, >=x" becomes 6 + 1 + p.
                result.error.position += start + offset;
                return result;
            }
            set.specifiers.push_back(std::move(*specifier.value));
        }
        start = end + 1;
    }
    result.value = std::move(set);
    return result;
}

// The gate runs once for the whole set: under by_specifiers a pre-release or development version
// is refused unless some specifier names one, even if every operator would accept it. An empty set
// names none, so it refuses such versions and accepts every other one.
bool contains(const SpecifierSet& set, const Version& version, PreReleases prereleases) {
    if (prereleases == PreReleases::by_specifiers && is_prerelease(version) &&
        std::none_of(set.specifiers.begin(), set.specifiers.end(), names_prerelease)) {
        return false;
    }
    return std::all_of(set.specifiers.begin(), set.specifiers.end(),
                       [&](const Specifier& specifier) { return matches(specifier, version); });
}

}  // namespace vossik::pep440
