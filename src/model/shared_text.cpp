#include "model/shared_text.h"

#include <cstring>
#include <new>

namespace vossik {

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    if (text.size() <= kInlineCapacity) {
        std::memcpy(storage_.bytes, text.data(), text.size());
        size_ = text.size() | kInlineFlag;
        return;
    }
    *this = allocated(text.size());
    std::memcpy(const_cast<char*>(storage_.shared.data), text.data(), text.size());
}

SharedText SharedText::allocated(std::size_t size) {
    SharedText text;
    if (size == 0) return text;
    void* memory = ::operator new(sizeof(Block) + size);
    Block* block = new (memory) Block{{1}};
    text.storage_.shared = {block, reinterpret_cast<const char*>(block + 1)};
    text.size_ = size;
    return text;
}

void SharedText::release() noexcept {
    Block* block = storage_.shared.block;
    // A sole owner has no one to race with: only an owner can add one, so it
    // frees the block without an atomic step. The last owner must see every
    // write the others made before they let go.
    if (block->references.load(std::memory_order_acquire) != 1 &&
        block->references.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    block->~Block();
    ::operator delete(block);
    storage_.shared = {};
}

}  // namespace vossik
