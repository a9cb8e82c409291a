/*
 * Builds and grows a TextMap's single buffer, which holds the entries at the front and the key and
 * value bytes after them. Every path to more room goes through reserve: it allocates a fresh block
 * and copies both areas byte for byte. No fixing up is needed, because entries hold offsets into
 * the text area rather than pointers. find binary-searches the entries, so it relies on append
 * having kept the keys in bytewise order.
 */
#include "ecosystems/node/text_map.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace vossik {

TextMap::TextMap(std::initializer_list<value_type> entries) {
    // The stable sort keeps equal keys in list order, and unique keeps the first of each run, so
    // {{"b","1"},{"a","2"},{"b","3"}} yields a→2 and b→1.
    std::vector<value_type> sorted(entries);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const value_type& kept, const value_type& next) { return kept.first == next.first; }),
                 sorted.end());
    // Exact totals, so construction makes one allocation and append never grows the map.
    std::size_t bytes = 0;
    for (const auto& [key, value] : sorted) bytes += key.size() + value.size();
    reserve(sorted.size(), bytes);
    for (const auto& [key, value] : sorted) append(key, value);
}

// The copy gets a block of its own, sized to what is in use, even when the original shares one
// from reserve_together.
TextMap::TextMap(const TextMap& other) {
    reserve(other.size_, other.text_size_);
    for (const auto& [key, value] : other) append(key, value);
}

TextMap& TextMap::operator=(const TextMap& other) {
    if (this != &other) *this = TextMap(other);
    return *this;
}

void TextMap::place(const std::shared_ptr<Unit[]>& block, Unit* at, Room room) {
    block_ = block;
    entries_ = reinterpret_cast<Entry*>(at);
    texts_ = reinterpret_cast<char*>(at + room.entries);
    entry_capacity_ = room.entries;
    text_capacity_ = room.bytes;
}

void TextMap::reserve(std::size_t entries, std::size_t bytes) {
    if (entries <= entry_capacity_ && bytes <= text_capacity_) return;
    // Capacities never shrink: each side of the new room is the larger of the request and the
    // current capacity.
    const Room room{std::max(entries, entry_capacity_), std::max(bytes, text_capacity_)};
    // Entries first: the block's alignment is theirs, and texts need none.
    const auto block = std::make_shared_for_overwrite<Unit[]>(units_for(room));
    // The old block stays alive until its contents are copied.
    const std::shared_ptr<Unit[]> old_block = std::move(block_);
    const Entry* old_entries = entries_;
    const char* old_texts = texts_;
    place(block, block.get(), room);
    // Offsets stay valid in the new block. Any other map sharing the old block still holds its own
    // reference to it.
    if (size_ != 0) std::memcpy(entries_, old_entries, size_ * sizeof(Entry));
    if (text_size_ != 0) std::memcpy(texts_, old_texts, text_size_);
}

void TextMap::reserve_together(std::span<const Reservation> reservations) {
    std::size_t units = 0;
    for (const auto& [map, room] : reservations) units += units_for(room);
    if (units == 0) return;
    const auto block = std::make_shared_for_overwrite<Unit[]>(units);
    Unit* at = block.get();
    // Maps asking for no room are left untouched. The rest get consecutive slices in list order,
    // and nothing is copied into them, which is why they must be empty.
    for (const auto& [map, room] : reservations) {
        if (units_for(room) == 0) continue;
        map->place(block, at, room);
        at += units_for(room);
    }
}

void TextMap::grow(std::size_t bytes) {
    // Doubles both capacities, with at least four entries and room for the pending append. With
    // 8-byte sizes, an empty map appending "react" and "18" gets 4 entries and 7 bytes, which is 4
    // + 1 = 5 units.
    reserve(std::max<std::size_t>(2 * size_, size_ + 4), std::max(2 * text_capacity_, text_size_ + bytes));
}

std::optional<std::string_view> TextMap::find(std::string_view wanted) const {
    const Entry* first = entries_;
    const Entry* last = first + size_;
    const Entry* at = std::lower_bound(first, last, wanted,
                                       [&](const Entry& held, std::string_view text) { return key(held) < text; });
    if (at == last || key(*at) != wanted) return std::nullopt;
    return std::string_view(texts_ + at->value_at, at->value_size);
}

bool operator==(const TextMap& a, const TextMap& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Capacities and block sharing play no part; only the entries' texts are compared, in
        // order.
        if (a.entry(i) != b.entry(i)) return false;
    }
    return true;
}

}  // namespace vossik
