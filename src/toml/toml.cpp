/*
 * Implements the out-of-line members of the TOML tree: narrowing an Integer to int64, printing it
 * in decimal, looking a key up in a table, and handing a whole document to the detail parser.
 * Value::find relies on each parsed table's entries being sorted bytewise by key, so a binary
 * search stands in for a scan.
 */
#include "toml/toml.h"

#include <algorithm>

#include "toml/detail/parser.h"

namespace vossik::toml {

std::optional<std::int64_t> Integer::as_int64() const {
    if (beyond_128_bits) return std::nullopt;
    const uint128 magnitude = this->magnitude();
    constexpr uint128 kMaxPositive = static_cast<uint128>(INT64_MAX);
    if (!negative && magnitude <= kMaxPositive) return static_cast<std::int64_t>(magnitude);
    // The negative side reaches one step further. A magnitude of exactly 2^63 becomes INT64_MIN,
    // which cannot be formed by negating an int64, while 2^63 + 1 falls through to nullopt.
    if (negative && magnitude <= kMaxPositive + 1) {
        return magnitude == kMaxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    return std::nullopt;
}

std::string integer_text(const Integer& value) {
    if (value.beyond_128_bits) return value.negative ? "-inf" : "inf";
    char buf[48];
    char* p = buf + sizeof buf;
    uint128 m = value.magnitude();
    do {
        *--p = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    } while (m != 0);
    if (value.negative) *--p = '-';
    return std::string(p, buf + sizeof buf);
}

const Value* Value::find(std::string_view key) const {
    if (kind != Kind::table) return nullptr;
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const Entry& e, std::string_view k) { return std::string_view(e.key) < k; });
    return it != table.end() && it->key == key ? &it->value : nullptr;
}

ParseResult parse(std::string_view text) { return detail::run_parser(text); }

}  // namespace vossik::toml
