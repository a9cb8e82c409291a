// The string entries of one package.json object ("dependencies", "scripts",
// ...): keys unique and in bytewise order, as the JSON reader lists an
// object's members. Every key and value lies in one buffer, so a section of
// dozens of entries costs two allocations rather than three per entry; the
// sections of one package.json may even share one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vossik {

class TextMap {
public:
    using value_type = std::pair<std::string_view, std::string_view>;

    class const_iterator {
    public:
        const_iterator(const TextMap& map, std::size_t index) : map_(&map), index_(index) {}
        value_type operator*() const { return map_->entry(index_); }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        const TextMap* map_;
        std::size_t index_;
    };

    TextMap() = default;
    // In any order; of a repeated key the first entry counts, as a std::map
    // built from the same list would keep it.
    TextMap(std::initializer_list<value_type> entries);
    TextMap(const TextMap& other);
    TextMap& operator=(const TextMap& other);
    // A map moved from is empty. Inline: every package.json record read is
    // moved into place with its maps.
    TextMap(TextMap&& other) noexcept
        : block_(std::move(other.block_)),
          entries_(std::exchange(other.entries_, nullptr)),
          texts_(std::exchange(other.texts_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          entry_capacity_(std::exchange(other.entry_capacity_, 0)),
          text_size_(std::exchange(other.text_size_, 0)),
          text_capacity_(std::exchange(other.text_capacity_, 0)) {}
    TextMap& operator=(TextMap&& other) noexcept {
        if (this == &other) return *this;
        block_ = std::move(other.block_);
        entries_ = std::exchange(other.entries_, nullptr);
        texts_ = std::exchange(other.texts_, nullptr);
        size_ = std::exchange(other.size_, 0);
        entry_capacity_ = std::exchange(other.entry_capacity_, 0);
        text_size_ = std::exchange(other.text_size_, 0);
        text_capacity_ = std::exchange(other.text_capacity_, 0);
        return *this;
    }
    ~TextMap() = default;

    // What a map holds, or has room for: entries, and bytes of keys and
    // values in all.
    struct Room {
        std::size_t entries = 0;
        std::size_t bytes = 0;
    };
    struct Reservation {
        TextMap* map;
        Room room;
    };

    // Room for `entries` entries of `bytes` bytes of keys and values in all:
    // appending that much then allocates nothing more.
    void reserve(std::size_t entries, std::size_t bytes);
    // Reserves for several empty maps at once, from one allocation that they
    // share, each using only its own part of it: the sections of a
    // package.json are read together and kept together.
    static void reserve_together(std::span<const Reservation> reservations);
    // `key` must sort after every key held. Inline: maps are filled entry
    // by entry while every package.json is read.
    void append(std::string_view key, std::string_view value) {
        const std::size_t bytes = key.size() + value.size();
        if (size_ == entry_capacity_ || text_capacity_ - text_size_ < bytes) grow(bytes);
        new (entries_ + size_) Entry{text_size_, key.size(), text_size_ + key.size(), value.size()};
        copy_text(texts_ + text_size_, key);
        copy_text(texts_ + text_size_ + key.size(), value);
        text_size_ += bytes;
        ++size_;
    }

    [[nodiscard]] std::optional<std::string_view> find(std::string_view key) const;
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] const_iterator begin() const { return {*this, 0}; }
    [[nodiscard]] const_iterator end() const { return {*this, size_}; }

    friend bool operator==(const TextMap& a, const TextMap& b);

private:
    // Offsets into the text area, which follows the entry array in the
    // same block.
    struct Entry {
        std::size_t key_at = 0;
        std::size_t key_size = 0;
        std::size_t value_at = 0;
        std::size_t value_size = 0;
    };
    // Blocks are counted in units of an entry's size and alignment; texts
    // take whole units after the entries.
    struct alignas(Entry) Unit {
        std::byte bytes[sizeof(Entry)];
    };
    [[nodiscard]] static std::size_t units_for(Room room) {
        return room.entries + (room.bytes + sizeof(Unit) - 1) / sizeof(Unit);
    }
    // Names and versions are mostly a few bytes long: they are copied
    // inline, with at most two overlapping moves, rather than by a call.
    static void copy_text(char* to, std::string_view text) {
        const char* from = text.data();
        const std::size_t size = text.size();
        if (size > 16) {
            std::memcpy(to, from, size);
        } else if (size >= 8) {
            copy_ends<std::uint64_t>(to, from, size);
        } else if (size >= 4) {
            copy_ends<std::uint32_t>(to, from, size);
        } else {
            for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
        }
    }
    // The first and the last sizeof(Word) bytes, which together cover all
    // `size` bytes when sizeof(Word) <= size <= 2 * sizeof(Word).
    template <typename Word>
    static void copy_ends(char* to, const char* from, std::size_t size) {
        Word head;
        Word tail;
        std::memcpy(&head, from, sizeof(Word));
        std::memcpy(&tail, from + size - sizeof(Word), sizeof(Word));
        std::memcpy(to, &head, sizeof(Word));
        std::memcpy(to + size - sizeof(Word), &tail, sizeof(Word));
    }
    // Points the map at `room` in `block` from `at` on.
    void place(const std::shared_ptr<Unit[]>& block, Unit* at, Room room);

    [[nodiscard]] std::string_view key(const Entry& entry) const { return {texts_ + entry.key_at, entry.key_size}; }
    // Inline: every walk over a map's entries reads them through this.
    [[nodiscard]] value_type entry(std::size_t index) const {
        const Entry& held = entries_[index];
        return {key(held), std::string_view(texts_ + held.value_at, held.value_size)};
    }
    // Room for one more entry and `bytes` more bytes of text.
    void grow(std::size_t bytes);

    // Shared only between maps reserved together; each writes its own part.
    std::shared_ptr<Unit[]> block_;
    Entry* entries_ = nullptr;
    char* texts_ = nullptr;
    std::size_t size_ = 0;
    std::size_t entry_capacity_ = 0;
    std::size_t text_size_ = 0;
    std::size_t text_capacity_ = 0;
};

}  // namespace vossik
