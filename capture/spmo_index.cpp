/*
 * Walks the coded data of a baseline JPEG without rebuilding the picture and notes, as far as it
 * gets, where each MCU starts, each block's DC level and its length in bits. caps_indexBuild
 * parses the header, sizes the tables through caps_decoderPrepare and runs the walk;
 * caps_indexSerialise packs the tables into a little-endian block. The index keeps only a pointer
 * to the JPEG, so those bytes must stay in place for as long as it may walk them. Separately,
 * caps_findJpegEnd and caps_scanChecksum find the picture's end and sum its scan data.
 */
#include "capture/spmo_index.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <zlib.h>

namespace {

// Lies above 2047, the highest level a decoded block can get, so the two cannot be confused.
constexpr std::int16_t kNotReached = 0x7F7F;
// The largest bit offset that a 16-bit entry of the MCU table can hold.
constexpr std::size_t kChunkBits = 65535;

void PutLe16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void PutLe32(std::vector<std::uint8_t>& out, ce::DWORD v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

}  // namespace

void caps_indexComponentTables(SpmoIndex* index) {
    const caps::JpegHeader& h = index->header;
    index->components.assign(static_cast<std::size_t>(h.componentCount), {});
    for (int c = 0; c < h.componentCount; ++c) {
        const caps::JpegComponent& info = h.components[c];
        SpmoIndex::Component& comp = index->components[static_cast<std::size_t>(c)];
        comp.dc.emplace(h.dc[info.dcTable & 3]);
        comp.ac.emplace(h.ac[info.acTable & 3]);
        comp.predictor = 0;
        // A quantiser of 0 is raised to 1, as it would turn every level of the component into
        // 1024.
        comp.dcQuant = std::max<int>(h.quant[info.quantTable & 3][0], 1);
        comp.blocks = info.h * info.v;
    }
}

int caps_decoderPrepare(SpmoIndex* index) {
    const caps::JpegHeader& h = index->header;
    int hmax = 1, vmax = 1;
    for (int c = 0; c < h.componentCount; ++c) {
        const caps::JpegComponent& info = h.components[c];
        if (!h.dc[info.dcTable & 3].present || !h.ac[info.acTable & 3].present) return CAPS_ERR_UNSUPPORTED;
        hmax = std::max(hmax, info.h);
        vmax = std::max(vmax, info.v);
    }
    try {
        caps_indexComponentTables(index);
    } catch (const std::bad_alloc&) {
        caps_indexFree(index);
        return CAPS_ERR_NO_MEMORY;
    }
    // Rounded up so that a partial MCU at the edge counts: width 100 with hmax 2 gives (100 + 15)
    // / 16 = 7.
    index->mcusAcross = (h.width + 8 * hmax - 1) / (8 * hmax);
    index->mcusDown = (h.height + 8 * vmax - 1) / (8 * vmax);
    index->blocksPerMcu = 0;
    for (const SpmoIndex::Component& comp : index->components) index->blocksPerMcu += comp.blocks;
    const std::size_t mcus = static_cast<std::size_t>(index->mcusAcross) * index->mcusDown;
    const std::size_t blocks = mcus * static_cast<std::size_t>(index->blocksPerMcu);
    // The min keeps the subtraction from wrapping when scanOffset lies past the end.
    const std::size_t scanBytes = index->length - std::min(index->length, h.scanOffset);
    // A chunk is closed only past 65535 bits, so allowing one for every 61440 is enough for a full
    // walk: 1000000 bytes give 130 + 1 = 131. With that many reserved, the push_back in
    // caps_indexStepMemory, which stops at maxChunks, needs no new memory.
    index->maxChunks = scanBytes * 8 / 61440 + 1;
    try {
        index->chunks.clear();
        index->chunks.reserve(index->maxChunks);
        index->mcuOffsets.assign(mcus, 0);
        index->dcLevels.assign(blocks, kNotReached);
        index->blockBits.assign(blocks, 0);
    } catch (const std::bad_alloc&) {
        caps_indexFree(index);
        return CAPS_ERR_NO_MEMORY;
    }
    return CAPS_OK;
}

// Blocks must come in scan order, since each DC value is a difference added to its component's
// running predictor. The AC values are read only to move the reader to the next block.
int caps_indexDecodeBlock(SpmoIndex* index, caps::BitReader* bits, int component, std::size_t block) {
    SpmoIndex::Component& comp = index->components[static_cast<std::size_t>(component)];
    const std::size_t start = bits->Position();
    int category = 0, diff = 0;
    if (const int r = comp.dc->Decode(*bits, &category)) return r;
    if (const int r = caps::ReceiveExtend(*bits, category, &diff)) return r;
    comp.predictor += diff;
    // A JPEG DC value is eight times the block's mean less 128, so adding 1024 gives eight times
    // the mean. Predictor 7 with quantiser 16 gives 112 + 1024 = 1136, a mean of 142.
    index->dcLevels[block] = static_cast<std::int16_t>(std::clamp(comp.predictor * comp.dcQuant + 1024, 0, 2047));
    for (int k = 1; k < 64;) {
        int rs = 0, skipped = 0;
        if (const int r = comp.ac->Decode(*bits, &rs)) return r;
        const int run = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (run != 15) break;  // end of block
            // Sixteen zeros may end the block exactly at 64; the check after the branches refuses
            // a run that goes further.
            k += 16;
        } else {
            // From k = 1, a run of 3 with size 2 moves k to 4, passes over two bits and leaves k
            // at 5 for the next code.
            k += run;
            if (k > 63) return caps::kKitCorrupt;
            if (const int r = bits->Bits(size, &skipped)) return r;
            ++k;
        }
        if (k > 64) return caps::kKitCorrupt;
    }
    const std::size_t length = bits->Position() - start;
    // One byte holds the length, so a block of more than 255 bits is noted as 0, a length no
    // decoded block has, as its DC code takes at least one bit.
    index->blockBits[block] = length > 255 ? 0 : static_cast<std::uint8_t>(length);
    return CAPS_OK;
}

// Must run before the first caps_indexStepMemory, which measures from the last chunk and needs the
// predictors at 0.
void caps_indexStartMemory(SpmoIndex* index, caps::BitReader* bits) {
    *bits = caps::BitReader(index->jpeg, index->length, index->header.scanOffset * 8);
    SpmoIndexChunk first;
    first.offset = static_cast<ce::DWORD>(index->header.scanOffset);
    index->chunks.assign(1, first);
    for (SpmoIndex::Component& comp : index->components) comp.predictor = 0;
}

// MCUs must be passed in order from 0, because the reader and the predictors carry over from call
// to call.
int caps_indexStepMemory(SpmoIndex* index, caps::BitReader* bits, int mcu) {
    SpmoIndexChunk* chunk = &index->chunks.back();
    std::size_t inChunk = bits->Position() - static_cast<std::size_t>(chunk->offset) * 8;
    // A chunk starts on a whole byte, while an MCU may start inside one. For an MCU 65540 bits in,
    // the old chunk's length rounds up to 8193 bytes, the new chunk starts 8192 bytes after the
    // old one and the MCU's offset is 4, so the byte they share belongs to both.
    if (inChunk > kChunkBits) {
        chunk->lastMcu = static_cast<ce::DWORD>(mcu - 1);
        chunk->length = static_cast<ce::DWORD>((inChunk + 7) / 8);
        if (index->chunks.size() >= index->maxChunks) return CAPS_ERR_BAD_JPEG;
        SpmoIndexChunk next;
        next.offset = static_cast<ce::DWORD>(bits->Position() / 8);
        next.firstMcu = static_cast<ce::DWORD>(mcu);
        index->chunks.push_back(next);
        chunk = &index->chunks.back();
        inChunk = bits->Position() - static_cast<std::size_t>(chunk->offset) * 8;
    }
    index->mcuOffsets[static_cast<std::size_t>(mcu)] = static_cast<ce::WORD>(inChunk);
    std::size_t block = static_cast<std::size_t>(mcu) * static_cast<std::size_t>(index->blocksPerMcu);
    const std::size_t firstBlock = block;
    for (std::size_t c = 0; c < index->components.size(); ++c) {
        for (int b = 0; b < index->components[c].blocks; ++b, ++block) {
            if (const int r = caps_indexDecodeBlock(index, bits, static_cast<int>(c), block)) {
                // The first block marks the whole MCU as not reached, even if that block itself
                // was decoded.
                index->dcLevels[firstBlock] = kNotReached;
                return r;
            }
        }
    }
    const int interval = index->header.restartInterval;
    const int mcus = index->mcusAcross * index->mcusDown;
    // No restart is looked for after the last MCU: with an interval of 4 and 8 MCUs it is read
    // after MCU 3 but not after MCU 7. DC prediction begins again from 0 behind each one.
    if (interval > 0 && (mcu + 1) % interval == 0 && mcu + 1 < mcus) {
        if (const int r = bits->Restart()) return r;
        for (SpmoIndex::Component& comp : index->components) comp.predictor = 0;
    }
    return CAPS_OK;
}

int caps_indexRunMemory(SpmoIndex* index) {
    caps::BitReader bits(nullptr, 0, 0);
    caps_indexStartMemory(index, &bits);
    const int mcus = index->mcusAcross * index->mcusDown;
    for (int m = 0; m < mcus; ++m) {
        if (const int r = caps_indexStepMemory(index, &bits, m)) {
            // A failed walk counts as walked too, so caps_indexSerialise writes out what was
            // reached instead of starting over.
            index->walked = true;
            index->result = r;
            return r;
        }
    }
    SpmoIndexChunk& last = index->chunks.back();
    // A step closes a chunk only when it opens the next, so the last one is closed here.
    last.lastMcu = static_cast<ce::DWORD>(std::max(mcus - 1, 0));
    last.length = static_cast<ce::DWORD>((bits.Position() - static_cast<std::size_t>(last.offset) * 8 + 7) / 8);
    index->walked = true;
    index->result = CAPS_OK;
    return CAPS_OK;
}

int caps_indexBuild(SpmoIndex* index, const std::uint8_t* jpeg, std::size_t length) {
    if (!index || !jpeg) return CAPS_ERR_UNSUPPORTED;
    index->jpeg = jpeg;
    index->length = length;
    index->walked = false;
    const int parsed = caps::ParseHeader(jpeg, length, &index->header);
    if (parsed == caps::kKitNoMemory) return CAPS_ERR_NO_MEMORY;
    if (parsed != caps::kKitOk || !index->header.baseline) return CAPS_ERR_UNSUPPORTED;
    if (const int r = caps_decoderPrepare(index)) return r;
    const int r = caps_indexRunMemory(index);
    // Other codes from the walk become CAPS_ERR_UNSUPPORTED. The tables are kept in either case,
    // filled up to the failure.
    if (r == CAPS_OK || r == CAPS_ERR_BAD_JPEG || r == CAPS_ERR_MORE_DATA) return r;
    return CAPS_ERR_UNSUPPORTED;
}

int caps_indexSerialise(SpmoIndex* index, std::vector<std::uint8_t>* block) {
    block->clear();
    if (!index->walked) {
        if (const int r = caps_indexRunMemory(index)) return r;
    }
    try {
        const std::size_t n = index->chunks.size();
        // Four bytes of count and padding, 24 for each chunk, two for each MCU and two for each
        // block: one chunk and 1200 MCUs of 6 blocks make 4 + 24 + 2400 + 14400 = 16828.
        block->reserve(4 + 24 * n + 2 * index->mcuOffsets.size() + 2 * index->dcLevels.size());
        PutLe16(*block, static_cast<unsigned>(n));
        PutLe16(*block, 0);
        for (const SpmoIndexChunk& c : index->chunks) {
            for (const ce::DWORD word : {c.offset, c.reserved1, c.firstMcu, c.lastMcu, c.reserved2, c.length}) {
                PutLe32(*block, word);
            }
        }
        for (const ce::WORD offset : index->mcuOffsets) PutLe16(*block, offset);
        // Dropping three bits brings 0 to 2047 down to 0 to 255; kNotReached comes out as 0xEF.
        for (const std::int16_t level : index->dcLevels) block->push_back(static_cast<std::uint8_t>(level >> 3));
        block->insert(block->end(), index->blockBits.begin(), index->blockBits.end());
    } catch (const std::bad_alloc&) {
        // Without room for the block the object goes without an index.
        block->clear();
    }
    return CAPS_OK;
}

// The header and the JPEG pointer stay, but the tables are empty, so caps_indexBuild has to run
// before the index is used again.
void caps_indexFree(SpmoIndex* index) {
    index->chunks = {};
    index->mcuOffsets = {};
    index->dcLevels = {};
    index->blockBits = {};
    index->components = {};
    index->walked = false;
}

int caps_findJpegEnd(const std::uint8_t* jpeg, std::size_t length, std::size_t* end) {
    *end = 0;
    if (!jpeg || length < 10) return CAPS_ERR_BAD_JPEG;
    if (jpeg[0] != 0xFF || jpeg[1] != 0xD8) return CAPS_ERR_NO_SOI;
    std::size_t at = 2;
    while (at < length) {
        if (jpeg[at] != 0xFF) {
            ++at;  // not a marker: passed over a byte at a time, as fill
            continue;
        }
        if (at + 1 >= length) return CAPS_ERR_MORE_DATA;
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            *end = at + 2;
            return CAPS_OK;
        }
        if (marker == 0xDA) {
            // From one FF to the next: a scan holds few of them.
            for (std::size_t k = at + 2; k + 1 < length; ++k) {
                // The last byte is left out of the search, so jpeg[k + 1] can be read for each FF
                // found. An FF with any other byte after it, such as a stuffed 00 or a restart
                // marker, is passed over.
                const void* ff = std::memchr(jpeg + k, 0xFF, length - 1 - k);
                if (!ff) break;
                k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - jpeg);
                if (jpeg[k + 1] == 0xD9) {
                    *end = k + 2;
                    return CAPS_OK;
                }
            }
            return CAPS_ERR_NO_EOI;
        }
        if (at + 3 >= length) return CAPS_ERR_MORE_DATA;
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // leads to 20. Jumping over the content keeps an FF D9 inside it, as in an embedded
        // thumbnail, from being taken for the end.
        at += 2 + ((static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return CAPS_ERR_MORE_DATA;
}

ce::DWORD caps_adler32Update(ce::DWORD state, const std::uint8_t* bytes, std::size_t count) {
    uLong sum = state;
    while (count > 0) {
        // zlib takes the count as a uInt, so a large size_t is fed in pieces of at most 1 << 30
        // bytes; the sum comes out as in one go.
        const uInt n = static_cast<uInt>(std::min<std::size_t>(count, 1u << 30));
        sum = adler32(sum, bytes, n);
        bytes += n;
        count -= n;
    }
    return static_cast<ce::DWORD>(sum);
}

int caps_scanChecksum(const std::uint8_t* jpeg, std::size_t length, ce::DWORD* checksum, std::size_t limit) {
    caps::JpegHeader header;
    std::size_t end = 0;
    if (caps::ParseHeader(jpeg, length, &header) != caps::kKitOk || caps_findJpegEnd(jpeg, length, &end) != CAPS_OK ||
        end < header.scanOffset) {
        return CAPS_ERR_BAD_JPEG;
    }
    // Sums from scanOffset through the end marker, at most limit bytes: offset 600 and end 10000
    // give 9400, or 4096 with that as the limit. The check above keeps the subtraction from
    // wrapping.
    const std::size_t count = std::min(limit, end - header.scanOffset);
    *checksum = caps_adler32Update(1, jpeg + header.scanOffset, count);
    return CAPS_OK;
}
