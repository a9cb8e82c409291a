// TOML values held whole inside the manifest records: tables keep their
// entries in bytewise key order, integers are signed 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toml/toml.h"

namespace vossik {

struct TomlValue;
struct TomlEntry;

struct TomlTable {
    std::vector<TomlEntry> entries;  // sorted bytewise by key

    // Null when the key is absent.
    [[nodiscard]] const TomlValue* find(std::string_view key) const;
};

struct TomlValue {
    enum class Kind : std::uint8_t { text, integer, floating, boolean, date_time, array, table };

    Kind kind = Kind::text;
    std::string text;  // a string, or the RFC 3339 text of a date-time
    std::int64_t integer = 0;
    double floating = 0.0;
    bool boolean = false;
    // Which of the four date-time kinds; meaningful for Kind::date_time.
    toml::Kind date_time_kind = toml::Kind::local_date;
    std::vector<TomlValue> array;
    TomlTable table;
};

struct TomlEntry {
    std::string key;
    TomlValue value;
};

}  // namespace vossik
