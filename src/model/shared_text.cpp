#include "model/shared_text.h"

#include <cstring>
#include <new>

namespace vossik {

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    void* memory = ::operator new(sizeof(Block) + text.size());
    block_ = new (memory) Block{{1}, text.size()};
    std::memcpy(block_ + 1, text.data(), text.size());
}

void SharedText::release() noexcept {
    // The last owner must see every write the others made before they let go.
    if (block_->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    block_->~Block();
    ::operator delete(block_);
    block_ = nullptr;
}

}  // namespace vossik
