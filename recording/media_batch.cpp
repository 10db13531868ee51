/*
 * Sizes, carves up and releases a batch as one allocation. BlockBytes and Alloc share
 * DataCapacity, so the bytes requested match the pointers laid into them, and Free needs just the
 * head's address.
 */
#include "recording/media_batch.h"

#include <algorithm>
#include <limits>

#include "recording/phone_memory.h"

namespace {

// The data area, rounded up to whole words; 0 when it would not fit the 32-bit head.
std::uint64_t DataCapacity(std::uint32_t chunks, std::uint32_t maxChunk) {
    // Multiplied in 64 bits: 3 chunks of 5 bytes need 15, rounded to 16, which keeps the 32-bit
    // arrays behind the data aligned.
    return (std::uint64_t{chunks} * maxChunk + 3) / 4 * 4;
}

}  // namespace

std::size_t MediaBatch::BlockBytes(std::uint32_t chunks, std::uint32_t maxChunk) {
    // The 12 bytes are one 32-bit entry per chunk in each of the three arrays.
    const std::uint64_t bytes = sizeof(MediaBatch) + DataCapacity(chunks, maxChunk) + 12 * std::uint64_t{chunks};
    return static_cast<std::size_t>(std::max<std::uint64_t>(bytes, kMinimumBytes));
}

MediaBatch* MediaBatch::Alloc(std::uint32_t chunks, std::uint32_t maxChunk) {
    if (chunks == 0) return nullptr;
    const std::uint64_t dataCapacity = DataCapacity(chunks, maxChunk);
    const std::size_t bytes = BlockBytes(chunks, maxChunk);
    // The head keeps this length in 32 bits, so a larger area is refused before anything is
    // allocated.
    if (dataCapacity > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    void* block = PhoneAlloc(bytes);
    if (!block) return nullptr;
    auto* batch = static_cast<MediaBatch*>(block);
    auto* data = static_cast<std::uint8_t*>(block) + sizeof(MediaBatch);
    auto* arrays = reinterpret_cast<std::uint32_t*>(data + dataCapacity);
    *batch = MediaBatch{chunks, 0, data, static_cast<std::uint32_t>(dataCapacity), 0, arrays, arrays + chunks,
                        arrays + 2 * std::size_t{chunks}};
    return batch;
}

void MediaBatch::Free(MediaBatch* batch) {
    PhoneFree(batch);
}
