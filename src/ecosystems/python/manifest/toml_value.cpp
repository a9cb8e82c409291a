/*
 * Looks up a key in a TomlTable by binary search, which finds it only while entries stay sorted
 * bytewise by key.
 */
#include "ecosystems/python/manifest/toml_value.h"

#include <algorithm>

namespace vossik {

const TomlValue* TomlTable::find(std::string_view key) const {
    const auto it = std::lower_bound(entries.begin(), entries.end(), key, [](const TomlEntry& e, std::string_view k) {
        return std::string_view(e.key) < k;
    });
    return it != entries.end() && it->key == key ? &it->value : nullptr;
}

}  // namespace vossik
