// Test helpers: the tagged JSON form of a TOML tree (one object per table,
// {"type": T, "value": "text"} per scalar), a small JSON decoder for it, and
// a comparison that treats floats and date-times as values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toml/toml.h"

namespace vossik::toml::testing {

struct Json {
    enum class Kind { object, array, string } kind = Kind::string;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;  // sorted by key
};

std::optional<Json> parse_json(std::string_view text);
std::string to_tagged_json(const Value& value);

// Compares an expected tagged tree with an actual one. Date-time fractions
// are truncated to `fraction_digits` digits on both sides. On a mismatch,
// `why` says where.
bool same_tagged(const Json& expected, const Json& actual, int fraction_digits, std::string& why);

}  // namespace vossik::toml::testing
