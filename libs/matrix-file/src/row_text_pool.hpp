#pragma once

// Where the reader puts the longer texts of evidence rows: chunks of many texts, allocated once
// each instead of once per text. Every chunk counts the texts that still live in it; the pool holds
// a provisional count on the chunk it is filling, so that texts destroyed meanwhile (a read that
// fails) can never bring the count to zero early, and settles it when it moves on or ends.

#include "veltrane/model.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltrane {

class RowTextPool {
public:
    RowTextPool() = default;
    RowTextPool(const RowTextPool&) = delete;
    RowTextPool& operator=(const RowTextPool&) = delete;
    ~RowTextPool() { settle(); }

    // The text as a RowText: inline when short, in the current chunk when of moderate length,
    // else in a block of its own.
    RowText make(std::string_view text);

    // Drops one text that lives in a chunk, freeing the chunk with its last text.
    static void release(std::uintptr_t word) noexcept;

    // Chunks are aligned to their size, so that a text finds its chunk's count from its own
    // address without reading its block.
    static constexpr std::size_t kChunkSize = 32 * 1024;
    // Longer texts get a block of their own, so that a chunk's unused end stays small.
    static constexpr std::size_t kLargestPooled = 2048;
    // The length, before a block's bytes.
    static constexpr std::size_t kBlockHeader = 4;
    static constexpr std::uintptr_t kPooledBit = 2;

private:
    struct ChunkHeader {
        std::atomic<std::size_t> live;
    };
    // Far more than a chunk can hold texts, and less than half the counter's range.
    static constexpr std::size_t kProvisional = std::size_t{1} << 40;
    static constexpr std::size_t kFirstBlock = (sizeof(ChunkHeader) + 3) & ~std::size_t{3};

    // Hands the current chunk over to its texts.
    void settle() noexcept;
    static void free_chunk(ChunkHeader* chunk) noexcept;

    char* chunk_ = nullptr;
    std::size_t used_ = 0;
    std::size_t placed_ = 0;
};

} // namespace veltrane
