#include "ecosystems/node/text_map.h"

#include <algorithm>

namespace vossik {

TextMap::TextMap(std::initializer_list<value_type> entries) {
    std::vector<value_type> sorted(entries);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const value_type& kept, const value_type& next) { return kept.first == next.first; }),
                 sorted.end());
    std::size_t bytes = 0;
    for (const auto& [key, value] : sorted) bytes += key.size() + value.size();
    reserve(sorted.size(), bytes);
    for (const auto& [key, value] : sorted) append(key, value);
}

void TextMap::reserve(std::size_t entries, std::size_t bytes) {
    entries_.reserve(entries);
    texts_.reserve(bytes);
}

void TextMap::append(std::string_view key, std::string_view value) {
    Entry& added = entries_.emplace_back();
    added.key_at = texts_.size();
    added.key_size = key.size();
    texts_.append(key);
    added.value_at = texts_.size();
    added.value_size = value.size();
    texts_.append(value);
}

std::optional<std::string_view> TextMap::find(std::string_view wanted) const {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), wanted,
                                     [&](const Entry& held, std::string_view text) { return key(held) < text; });
    if (at == entries_.end() || key(*at) != wanted) return std::nullopt;
    return std::string_view(texts_.data() + at->value_at, at->value_size);
}

TextMap::value_type TextMap::entry(std::size_t index) const {
    const Entry& held = entries_[index];
    return {key(held), std::string_view(texts_.data() + held.value_at, held.value_size)};
}

bool operator==(const TextMap& a, const TextMap& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.entry(i) != b.entry(i)) return false;
    }
    return true;
}

}  // namespace vossik
