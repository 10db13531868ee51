// The index of a quick preview's scan (the last part of its SPMO object): where each MCU's bits
// start, each block's DC level and coded length, so that a viewer can start at any MCU. Also
// the JPEG length search and the Adler-32 of a photo's first scan bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/codecs/caps_kit.h"
#include "platform/types.h"

inline constexpr int CAPS_OK = 0;
inline constexpr int CAPS_ERR_NO_MEMORY = 1;
inline constexpr int CAPS_ERR_NOT_SPMO = 8;
inline constexpr int CAPS_ERR_BAD_JPEG = 11;
inline constexpr int CAPS_ERR_BAD_ARGUMENT = 12;
inline constexpr int CAPS_ERR_NO_HEADER = 17;
inline constexpr int CAPS_ERR_BUFFER_TOO_SMALL = 18;
inline constexpr int CAPS_ERR_UNSUPPORTED = 19;
inline constexpr int CAPS_ERR_NO_SOI = 100;
inline constexpr int CAPS_ERR_NO_EOI = 104;
inline constexpr int CAPS_ERR_MORE_DATA = 105;

// Six little-endian words in the index block.
struct SpmoIndexChunk {
    ce::DWORD offset = 0;  // of the chunk's first byte, from the JPEG's SOI
    ce::DWORD reserved1 = 0;
    ce::DWORD firstMcu = 0;
    ce::DWORD lastMcu = 0;
    ce::DWORD reserved2 = 0;
    ce::DWORD length = 0;  // bytes
};

// The walk over one preview JPEG held by the caller.
struct SpmoIndex {
    const std::uint8_t* jpeg = nullptr;
    std::size_t length = 0;
    caps::JpegHeader header;
    int mcusAcross = 0, mcusDown = 0, blocksPerMcu = 0;
    struct Component {
        std::optional<caps::HuffmanDecoder> dc, ac;
        int predictor = 0;
        int dcQuant = 1;
        int blocks = 0;
    };
    std::vector<Component> components;
    std::vector<SpmoIndexChunk> chunks;
    std::size_t maxChunks = 0;
    std::vector<ce::WORD> mcuOffsets;     // bits from the first byte of the MCU's chunk
    std::vector<std::int16_t> dcLevels;   // 0..2047, 0x7F7F where the walk never came
    std::vector<std::uint8_t> blockBits;  // 0 above 255
    bool walked = false;
    int result = CAPS_OK;
};

// Parses the JPEG's headers, lays out the tables and arrays (caps_decoderPrepare) and walks the
// scan: 0, 1, 11, 105 (the scan ended early) or 19.
int caps_indexBuild(SpmoIndex* index, const std::uint8_t* jpeg, std::size_t length);
// The index block, walking first when that has not been done: 0 or the walk's code.
int caps_indexSerialise(SpmoIndex* index, std::vector<std::uint8_t>* block);
void caps_indexFree(SpmoIndex* index);

// The walk's parts.
int caps_decoderPrepare(SpmoIndex* index);
void caps_indexComponentTables(SpmoIndex* index);
int caps_indexRunMemory(SpmoIndex* index);
void caps_indexStartMemory(SpmoIndex* index, caps::BitReader* bits);
int caps_indexStepMemory(SpmoIndex* index, caps::BitReader* bits, int mcu);
int caps_indexDecodeBlock(SpmoIndex* index, caps::BitReader* bits, int component, std::size_t block);

// The length up to and including EOI: 0, 11 (under 10 bytes), 100 (no SOI), 104 (no EOI
// after the scan) or 105 (the data ends first).
int caps_findJpegEnd(const std::uint8_t* jpeg, std::size_t length, std::size_t* end);
// Adler-32 (RFC 1950) of up to `limit` bytes from the photo's first scan byte, not past its
// EOI: 0, or 11 when the photo's headers or end cannot be found.
int caps_scanChecksum(const std::uint8_t* jpeg, std::size_t length, ce::DWORD* checksum, std::size_t limit);
ce::DWORD caps_adler32Update(ce::DWORD state, const std::uint8_t* bytes, std::size_t count);
