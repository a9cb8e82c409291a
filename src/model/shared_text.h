// An immutable text whose copies share one allocation. The result model
// holds some texts many times over: every evidence record of an application
// also lies in one of its technologies, and a source file's marker record
// names the same path as its location and as its detail. Copying such a text
// costs a reference count, not an allocation.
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

namespace vossik {

class SharedText {
public:
    constexpr SharedText() noexcept = default;
    SharedText(std::string_view text);
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}

    SharedText(const SharedText& other) noexcept : block_(other.block_) { retain(); }
    SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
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

    [[nodiscard]] std::string_view view() const noexcept {
        return block_ == nullptr ? std::string_view() : std::string_view(characters(), block_->size);
    }
    operator std::string_view() const noexcept { return view(); }
    [[nodiscard]] std::string str() const { return std::string(view()); }
    [[nodiscard]] bool empty() const noexcept { return block_ == nullptr; }
    [[nodiscard]] std::size_t size() const noexcept { return block_ == nullptr ? 0 : block_->size; }

    void swap(SharedText& other) noexcept {
        Block* held = block_;
        block_ = other.block_;
        other.block_ = held;
    }

    // Bytewise, as std::string_view compares. One overload per kind of
    // operand, so that no comparison has to choose between two conversions.
    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.block_ == b.block_ || a.view() == b.view();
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
    // The characters follow the block in the same allocation. The empty
    // text has no block.
    struct Block {
        std::atomic<std::size_t> references;
        std::size_t size;
    };

    const char* characters() const noexcept { return reinterpret_cast<const char*>(block_ + 1); }
    void retain() const noexcept {
        if (block_ != nullptr) block_->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept;

    Block* block_ = nullptr;
};

}  // namespace vossik
