// One heap block of chunks on their way from the recorder to a writer: the head, the data
// area right behind it, then the sizes, times-or-offsets and flags of up to `capacity` chunks.
#pragma once

#include <cstddef>
#include <cstdint>

struct MediaBatch {
    std::uint32_t capacity;      // chunks it may hold; lowered to count when the data area fills
    std::uint32_t count;         // chunks in it
    std::uint8_t* data;          // the data area
    std::uint32_t dataCapacity;  // bytes of the data area
    std::uint32_t bytesUsed;
    std::uint32_t* sizes;   // chunk sizes, headers and padding included
    std::uint32_t* times;   // ms (video, sound) or file offsets (stream blocks)
    std::uint32_t* flags;   // always 0

    // Even a small batch takes this much, so that batches never fragment memory.
    static constexpr std::size_t kMinimumBytes = 102400;

    // A batch for `chunks` chunks of at most `maxChunk` bytes, from the phone's memory; null
    // when it cannot be had. Only the head is cleared.
    static MediaBatch* Alloc(std::uint32_t chunks, std::uint32_t maxChunk);
    static void Free(MediaBatch* batch);
    // The bytes the block of such a batch takes.
    static std::size_t BlockBytes(std::uint32_t chunks, std::uint32_t maxChunk);

    bool Full() const { return count >= capacity; }
    // Empty again, to be filled anew (a batch written on the thread that fills it).
    void Clear() {
        count = 0;
        bytesUsed = 0;
    }
};
