// An immutable text whose copies share one allocation. The result model
// holds some texts many times over: every evidence record of an application
// also lies in one of its technologies, and a source file's marker record
// names the same path as its location and as its detail. Copying such a text
// costs a reference count, not an allocation; and texts made together (the
// evidence of one technology) can be slices of one allocation.
//
// A text of up to 15 bytes made from a string lies in the object itself, as
// a std::string keeps it: records whose texts are mostly short names then
// cost no more allocations than with std::string.
//
// It reads as a std::string_view, compares bytewise like one, and is made
// from a std::string, a string view or a literal, so records can hold it in
// place of a std::string. The count is atomic: a record may be copied by any
// thread that holds a reference to it.
//
// A record whose texts all lie in one allocation needs only one of them to
// hold a reference: the others can be borrowed (see `borrowed`), which spares
// an atomic step each when the record goes. A copy of a borrowed text owns
// its reference again, so only moves keep a text borrowed, and a record that
// moves as a whole keeps its owner beside it.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vossik {

class SharedText {
public:
    constexpr SharedText() noexcept = default;
    SharedText(std::string_view text);
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}

    // A text of `size` bytes that `write(char* out)` fills in, for texts
    // made of several parts; its slices then share its allocation.
    template <class Write>
    static SharedText written(std::size_t size, Write&& write) {
        SharedText text = allocated(size);
        write(const_cast<char*>(text.storage_.shared.data));
        return text;
    }

    // `size` bytes from `offset` (both within this text), sharing its
    // allocation. Only for a text that no other thread can reach yet (one
    // just written, whose slices are cut before any is handed on): the count
    // rises by a plain write instead of an atomic step, which is most of the
    // cost of a slice when a list of thousands is cut from one text.
    [[nodiscard]] SharedText unshared_slice(std::size_t offset, std::size_t size) const {
        if (size == 0) return {};
        if (is_inline()) return SharedText(view().substr(offset, size));
        Block* block = storage_.shared.block;
        block->references.store(block->references.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        SharedText part;
        part.storage_.shared = {block, storage_.shared.data + offset};
        part.size_ = size;
        return part;
    }

    // `size` bytes from `offset` (both within this text) without a reference
    // of their own, and so without an atomic step to make or to drop. Only
    // for a record that keeps, beside the result and for as long as it lives,
    // a text that holds a reference to the same allocation (one of this
    // text's slices, or this text).
    [[nodiscard]] SharedText borrowed_slice(std::size_t offset, std::size_t size) const {
        if (size == 0) return {};
        if (is_inline()) return SharedText(view().substr(offset, size));
        SharedText part;
        part.storage_.shared = {storage_.shared.block, storage_.shared.data + offset};
        part.size_ = size | kBorrowedFlag;
        return part;
    }
    // The whole text borrowed, as `borrowed_slice` does.
    [[nodiscard]] SharedText borrowed() const noexcept {
        SharedText text;
        text.storage_ = storage_;
        text.size_ = is_inline() ? size_ : size_ | kBorrowedFlag;
        return text;
    }

    // A copy holds its own reference, borrowed or not.
    SharedText(const SharedText& other) noexcept : storage_(other.storage_), size_(other.size_ & ~kBorrowedFlag) {
        retain();
    }
    SharedText(SharedText&& other) noexcept : storage_(other.storage_), size_(other.size_) {
        other.storage_ = Storage{};
        other.size_ = 0;
    }
    SharedText& operator=(const SharedText& other) noexcept {
        other.retain();  // first, in case both are the same text
        drop();
        storage_ = other.storage_;
        size_ = other.size_ & ~kBorrowedFlag;
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        if (this == &other) return *this;
        drop();
        storage_ = other.storage_;
        size_ = other.size_;
        other.storage_ = Storage{};
        other.size_ = 0;
        return *this;
    }
    constexpr ~SharedText() { drop(); }

    [[nodiscard]] std::string_view view() const noexcept {
        return is_inline() ? std::string_view(storage_.bytes, size()) : std::string_view(storage_.shared.data, size());
    }
    operator std::string_view() const noexcept { return view(); }
    [[nodiscard]] std::string str() const { return std::string(view()); }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] std::size_t size() const noexcept { return size_ & ~(kInlineFlag | kBorrowedFlag); }

    void swap(SharedText& other) noexcept {
        std::swap(storage_, other.storage_);
        std::swap(size_, other.size_);
    }

    // Bytewise, as std::string_view compares. One overload per kind of
    // operand, so that no comparison has to choose between two conversions.
    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        const std::string_view a_view = a.view();
        const std::string_view b_view = b.view();
        return (a_view.data() == b_view.data() && a_view.size() == b_view.size()) || a_view == b_view;
    }
    // Slices of one text that other records share compare without reading
    // their bytes.
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        const std::string_view a_view = a.view();
        const std::string_view b_view = b.view();
        if (a_view.data() == b_view.data() && a_view.size() == b_view.size()) return std::strong_ordering::equal;
        return a_view <=> b_view;
    }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }

    // Joined into a new std::string, as a std::string would be.
    friend std::string operator+(const SharedText& a, std::string_view b) {
        std::string joined;
        joined.reserve(a.size() + b.size());
        return joined.append(a.view()).append(b);
    }
    friend std::string operator+(std::string a, const SharedText& b) { return a.append(b.view()); }

private:
    // The characters follow the count in the same allocation. The empty
    // text has none.
    struct Block {
        std::atomic<std::size_t> references;
    };
    // A text too long to lie inline: its bytes and the block that owns them.
    struct Shared {
        Block* block = nullptr;
        const char* data = nullptr;
    };
    // Copies and moves copy the bytes of this whichever member holds them.
    union Storage {
        Shared shared;
        char bytes[sizeof(Shared)];
    };

    static constexpr std::size_t kInlineCapacity = sizeof(Storage::bytes) - 1;
    // Set in `size_` when the bytes lie in `storage_.bytes`; no allocation
    // comes near this size.
    static constexpr std::size_t kInlineFlag = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
    // Set in `size_` when the text holds no reference to its block (see
    // `borrowed_slice`).
    static constexpr std::size_t kBorrowedFlag = kInlineFlag >> 1;

    static SharedText allocated(std::size_t size);
    [[nodiscard]] constexpr bool is_inline() const noexcept { return (size_ & kInlineFlag) != 0; }
    void retain() const noexcept {
        if (!is_inline() && storage_.shared.block != nullptr) {
            storage_.shared.block->references.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void release() noexcept;
    constexpr void drop() noexcept {
        if ((size_ & (kInlineFlag | kBorrowedFlag)) == 0 && storage_.shared.block != nullptr) release();
    }

    Storage storage_{};
    std::size_t size_ = 0;
};

}  // namespace vossik
