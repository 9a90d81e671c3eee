/*
 * Carves texts one after another out of aligned chunks and frees a chunk by an atomic count. make
 * advances the fill position and tallies placements without touching that count, release lowers
 * it, and settle swaps the provisional count for the texts still alive. Whichever of the last two
 * reaches zero frees the chunk.
 */
#include "row_text_pool.hpp"

#include <cstring>
#include <new>

namespace veltrane {

RowText RowTextPool::make(std::string_view text) {
    if (text.size() <= RowText::kInlineCapacity || text.size() > kLargestPooled) {
        return RowText(text);
    }
    // Blocks start at multiples of four, which leaves the word's two lowest bits free.
    const std::size_t size = (kBlockHeader + text.size() + 3) & ~std::size_t{3};
    if (chunk_ == nullptr || size > kChunkSize - used_) {
        // Settling first leaves the pool empty if the allocation throws, so the destructor cannot
        // settle the old chunk twice.
        settle();
        chunk_ = static_cast<char*>(::operator new (kChunkSize, std::align_val_t{kChunkSize}));
        ::new (chunk_) ChunkHeader{kProvisional};
        used_ = kFirstBlock;
    }
    char* block = chunk_ + used_;
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(block, &length, sizeof length);
    std::memcpy(block + kBlockHeader, text.data(), text.size());
    used_ += size;
    ++placed_;
    return RowText(RowText::Adopt{}, reinterpret_cast<std::uintptr_t>(block) | kPooledBit);
}

void RowTextPool::release(std::uintptr_t word) noexcept {
    // Clearing the low 15 bits drops both kPooledBit and the offset within the chunk.
    auto* chunk = reinterpret_cast<ChunkHeader*>(word & ~std::uintptr_t{kChunkSize - 1});
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        free_chunk(chunk);
    }
}

void RowTextPool::settle() noexcept {
    if (chunk_ == nullptr) {
        return;
    }
    auto* chunk = reinterpret_cast<ChunkHeader*>(chunk_);
    // With 10 placed and 3 already released, the count goes from 2^40 - 3 to 7.
    const std::size_t unplaced = kProvisional - placed_;
    if (chunk->live.fetch_sub(unplaced, std::memory_order_acq_rel) == unplaced) {
        free_chunk(chunk);
    }
    chunk_ = nullptr;
    used_ = 0;
    placed_ = 0;
}

void RowTextPool::free_chunk(ChunkHeader* chunk) noexcept {
    chunk->~ChunkHeader();
    ::operator delete (static_cast<void*>(chunk), std::align_val_t{kChunkSize});
}

} // namespace veltrane
