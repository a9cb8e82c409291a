// An immutable text whose copies share one allocation. The result model
// holds some texts many times over: every evidence record of an application
// also lies in one of its technologies, and a source file's marker record
// names the same path as its location and as its detail. Copying such a text
// costs a reference count, not an allocation; and texts made together (the
// evidence of one technology) can be slices of one allocation.
//
// It reads as a std::string_view, compares bytewise like one, and is made
// from a std::string, a string view or a literal, so records can hold it in
// place of a std::string. The count is atomic: a record may be copied by any
// thread that holds a reference to it.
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
        write(const_cast<char*>(text.data_));
        return text;
    }

    // `size` bytes from `offset` (both within this text), sharing its
    // allocation. Only for a text that no other thread can reach yet (one
    // just written, whose slices are cut before any is handed on): the count
    // rises by a plain write instead of an atomic step, which is most of the
    // cost of a slice when a list of thousands is cut from one text.
    [[nodiscard]] SharedText unshared_slice(std::size_t offset, std::size_t size) const noexcept {
        if (size == 0) return {};
        SharedText part;
        part.block_ = block_;
        part.data_ = data_ + offset;
        part.size_ = size;
        block_->references.store(block_->references.load(std::memory_order_relaxed) + 1,
                                 std::memory_order_relaxed);
        return part;
    }

    SharedText(const SharedText& other) noexcept : block_(other.block_), data_(other.data_), size_(other.size_) {
        retain();
    }
    SharedText(SharedText&& other) noexcept : block_(other.block_), data_(other.data_), size_(other.size_) {
        other.block_ = nullptr;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    SharedText& operator=(const SharedText& other) noexcept {
        SharedText copy(other);
        swap(copy);
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        SharedText taken(std::move(other));
        swap(taken);
        return *this;
    }
    constexpr ~SharedText() {
        if (block_ != nullptr) release();
    }

    [[nodiscard]] std::string_view view() const noexcept { return {data_, size_}; }
    operator std::string_view() const noexcept { return view(); }
    [[nodiscard]] std::string str() const { return std::string(view()); }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }

    void swap(SharedText& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

    // Bytewise, as std::string_view compares. One overload per kind of
    // operand, so that no comparison has to choose between two conversions.
    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return (a.data_ == b.data_ && a.size_ == b.size_) || a.view() == b.view();
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        return a.view() <=> b.view();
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

    static SharedText allocated(std::size_t size);
    void retain() const noexcept {
        if (block_ != nullptr) block_->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept;

    Block* block_ = nullptr;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vossik
