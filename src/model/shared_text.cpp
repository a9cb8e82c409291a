#include "model/shared_text.h"

#include <cstring>
#include <new>

namespace vossik {

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    *this = allocated(text.size());
    std::memcpy(const_cast<char*>(data_), text.data(), text.size());
}

SharedText SharedText::allocated(std::size_t size) {
    SharedText text;
    if (size == 0) return text;
    void* memory = ::operator new(sizeof(Block) + size);
    text.block_ = new (memory) Block{{1}};
    text.data_ = reinterpret_cast<const char*>(text.block_ + 1);
    text.size_ = size;
    return text;
}

void SharedText::release() noexcept {
    // The last owner must see every write the others made before they let go.
    if (block_->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    block_->~Block();
    ::operator delete(block_);
    block_ = nullptr;
}

}  // namespace vossik
