// Python package versions and version specifier sets: parsing with
// normalisation of the accepted spellings, ordering, and containment.
//
// Numbers are kept as decimal digit strings without leading zeros, so release
// numbers of any length compare exactly; a single number longer than
// `max_number_digits` is refused, as Python itself refuses to convert it.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vossik::pep440 {

// Longest accepted decimal number (epoch, release, pre, post, dev or a numeric
// local segment), counting leading zeros. Python's own integer conversion
// refuses longer texts by default.
inline constexpr std::size_t max_number_digits = 4300;

struct ParseError {
    std::string message;
    std::size_t position = 0;  // byte offset into the parsed text

    friend bool operator==(const ParseError&, const ParseError&) = default;
};

// A value or the first error found. Check before reading `value`.
template <class T>
struct [[nodiscard]] Parsed {
    std::optional<T> value;
    ParseError error;

    explicit operator bool() const { return value.has_value(); }
};

enum class PreKind { alpha, beta, rc };  // in ascending order

struct PreRelease {
    PreKind kind = PreKind::alpha;
    std::string number;

    friend bool operator==(const PreRelease&, const PreRelease&) = default;
};

// A parsed version. Every number is a digit string without leading zeros
// ("0" for zero); local segments are lower-cased, numeric ones stripped of
// leading zeros.
struct Version {
    std::string epoch = "0";
    std::vector<std::string> release;
    std::optional<PreRelease> pre;
    std::optional<std::string> post;
    std::optional<std::string> dev;
    std::vector<std::string> local;
};

[[nodiscard]] Parsed<Version> parse_version(std::string_view text);

// The normalised spelling, e.g. "1!2.0rc1.post3.dev4+ubuntu.1".
[[nodiscard]] std::string to_string(const Version& version);

// Version order: trailing zero release numbers do not count (1.0 == 1.0.0),
// dev < pre < final < post, a local label sorts after the same public version.
[[nodiscard]] std::strong_ordering compare(const Version& a, const Version& b);

// Pre-releases and development releases.
[[nodiscard]] bool is_prerelease(const Version& version);

enum class Operator {
    compatible,     // ~=
    equal,          // ==
    not_equal,      // !=
    less_equal,     // <=
    greater_equal,  // >=
    less,           // <
    greater,        // >
    arbitrary,      // ===
};

struct Specifier {
    Operator op = Operator::equal;
    std::string text;                // the version text as written, trimmed
    std::optional<Version> version;  // absent only for an unparsable `===` text
    bool wildcard = false;           // "==1.2.*" and "!=1.2.*"
};

struct SpecifierSet {
    std::vector<Specifier> specifiers;  // in written order; empty accepts every version
};

// Comma-separated specifiers; empty items (",,", blanks) are skipped.
[[nodiscard]] Parsed<SpecifierSet> parse_specifier_set(std::string_view text);

// Whether pre-releases may match. `by_specifiers` is the standard rule: a
// pre-release or development release is contained only when some specifier of
// the set itself names one (e.g. ">=1.0b1"). `allow` leaves it to the
// operators alone.
enum class PreReleases { by_specifiers, allow };

[[nodiscard]] bool contains(const SpecifierSet& set, const Version& version,
                            PreReleases prereleases = PreReleases::by_specifiers);

}  // namespace vossik::pep440
