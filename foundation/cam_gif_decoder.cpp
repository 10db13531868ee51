/*
 * Reads GIF pictures in two stages: a scan that finds the frames, then the decoding of single
 * frames on request. Open walks the blocks once and records for each image the stream offsets of
 * its descriptor and of the control block that applies to it. Later calls seek back to these
 * offsets, so frames can be read in any order once Open has run. DecodeFrame expects the frame and
 * clip rectangles in the info record, restarts the LZW state held in the object, and pulls rows
 * out of it one after another while scaling them into the destination.
 */
#include "foundation/cam_gif_decoder.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/cam_exception.h"

namespace {

constexpr DWORD kGifLocation = 38003;

// The place number is 33 for checks made while scanning the file and 64 for those on the LZW data;
// the code tells the checks apart.
[[noreturn]] void RaiseBadGif(DWORD place, DWORD code) { CamThrowNew(ERR_CAM_BAD_GIF, kGifLocation, place, code); }

DWORD Word(const BYTE* p) { return DWORD{p[0]} | (DWORD{p[1]} << 8); }

// The offset arrays hold pointer-sized slots, so a stream offset is stored as a pointer value and
// turned back by SlotOffset. Such a slot must never be dereferenced.
void* OffsetSlot(DWORD offset) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(offset)); }
DWORD SlotOffset(void* slot) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(slot)); }

// Rewinding first makes the offset absolute, wherever an earlier read left the stream.
void SeekTo(CamStream* stream, DWORD offset) {
    stream->SeekToBegin();
    stream->Skip(offset);
}

}  // namespace

CamGifDecoder::CamGifDecoder() { Close(); }

CamGifDecoder::~CamGifDecoder() {
    Close();
    m_aControlOffsets.FreeData();
    m_aDescriptorOffsets.FreeData();
}

// Brings the object back to the state without a picture; the constructor uses it for the first
// set-up and ParseFile before each scan, so frames of an earlier file cannot mix with new ones.
void CamGifDecoder::Close() {
    m_nFrameCount = 0;
    m_nGlobalColors = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nBackground = 0;
    m_aControlOffsets.Clear();
    m_aDescriptorOffsets.Clear();
    m_pStream = nullptr;
    // Entry n has its low n bits set, for example 7 for n = 3.
    for (int n = 0; n <= 12; ++n) m_anMasks[n] = (DWORD{1} << n) - 1;
}

void CamGifDecoder::Open(CamStream* stream, CamImageHeader* header) {
    ParseFile(stream);
    if (!header) return;
    header->m_nFormat = CAM_IMAGE_GIF;
    header->m_nBitsPerPixel = 8;
    header->m_bExtendedColors = 0;
    // The background is an index into the global table. Without a table, or with an index beyond
    // its end, white is reported instead.
    if (m_nGlobalColors > 0 && m_nBackground < m_nGlobalColors) {
        const ce::PALETTEENTRY& entry = m_aGlobalPalette[m_nBackground];
        header->m_dwBackground = ce::RGB(entry.peRed, entry.peGreen, entry.peBlue);
    } else {
        header->m_dwBackground = 0xFFFFFF;
    }
    header->m_nFrameCount = m_nFrameCount;
    header->m_nOne = 1;
    header->m_nWidth = m_nWidth;
    header->m_nHeight = m_nHeight;
    CopyGlobalPalette(&header->m_Palette);
}

// Checks the signature, reads the screen descriptor and global palette, then walks the blocks to
// collect frame offsets without decoding pixels. It raises when no image is found, but damage
// after the first image only ends the walk and keeps the frames found so far.
void CamGifDecoder::ParseFile(CamStream* stream) {
    Close();
    stream->SeekToBegin();
    const BYTE* signature = stream->Advance(6);
    if (std::memcmp(signature, "GIF8", 4) != 0 || (signature[4] != '7' && signature[4] != '9') || signature[5] != 'a') {
        RaiseBadGif(33, 1);
    }

    const BYTE* screen = stream->Advance(7);
    // Words are stored low byte first: the bytes 0x40 0x01 give 0x140, a width of 320.
    m_nWidth = static_cast<int>(Word(screen));
    m_nHeight = static_cast<int>(Word(screen + 2));
    const BYTE packed = screen[4];
    m_nBackground = screen[5];
    // The low three bits hold the colour depth less one: 7 gives 8 bits, thus 256 colours and a
    // table of 768 bytes. The depth is kept even without a table, because StartLzw can fall back
    // on it.
    m_nGlobalBits = (packed & 7) + 1;
    if (packed & 0x80) {
        const int colors = 1 << m_nGlobalBits;
        const BYTE* table = stream->Advance(static_cast<DWORD>(3 * colors));
        for (int i = 0; i < colors; ++i) {
            m_aGlobalPalette[i] = ce::PALETTEENTRY{table[3 * i], table[3 * i + 1], table[3 * i + 2], 0};
        }
        m_nGlobalColors = colors;
    }

    // The blocks are walked in place; a block cut off by the end of the stream ends the walk.
    const DWORD base = stream->Position();
    // From here i and j count from base, so base must be added to any offset that is stored for
    // later.
    DWORD count = stream->Size() - base;
    const BYTE* data = stream->Peek(count);
    // Skips data sub-blocks from j up to and past the 0-length one; false when cut off.
    auto skipSubBlocks = [&](DWORD& j) {
        // The bytes 2, a, b, 0 move j on by four. The length is compared with count - j, which
        // cannot wrap since j never exceeds count, whereas j + length could.
        for (;;) {
            if (j >= count) return false;
            const DWORD length = data[j++];
            if (length == 0) return true;
            if (length > count - j) return false;
            j += length;
        }
    };
    // Zero stands for no control block; it cannot be a real offset because the signature lies
    // there.
    DWORD pendingControl = 0;
    DWORD i = 0;
    while (i < count) {
        const BYTE introducer = data[i];
        if (introducer == 0x3B) break;
        if (introducer == 0x21) {
            if (count - i < 2) break;
            // A control block belongs to the next image: comment and application blocks
            // (a loop count, as animation tools write it before the first image) pass it on;
            // any other block, a plain text one above all, takes it.
            const BYTE label = data[i + 1];
            if (label == 0xF9) {
                // The offset skips introducer and label and points at the block's size byte, where
                // ParseFrame starts its five-byte read.
                pendingControl = base + i + 2;
            } else if (label != 0xFE && label != 0xFF) {
                pendingControl = 0;
            }
            DWORD j = i + 2;
            if (!skipSubBlocks(j)) break;
            i = j;
        } else if (introducer == 0x2C) {
            // Both arrays grow together, so one frame index fits both. The frame is counted before
            // its data is checked, so an image cut off by the end of the stream still counts.
            m_aControlOffsets.Append(OffsetSlot(pendingControl));
            m_aDescriptorOffsets.Append(OffsetSlot(base + i + 1));
            ++m_nFrameCount;
            pendingControl = 0;
            DWORD j = i + 1;
            if (count - j < 9) break;
            const BYTE imagePacked = data[j + 8];
            j += 9;
            if (imagePacked & 0x80) {
                // Three bytes for each of 2 to the (field + 1) colours: a field of 7 gives 3 << 8
                // = 768 bytes.
                const DWORD table = 3u << ((imagePacked & 7) + 1);
                if (table > count - j) break;
                j += table;
            }
            if (j >= count) break;
            ++j;  // the LZW minimum code size
            if (!skipSubBlocks(j)) break;
            i = j;
        } else {
            // An unknown byte is an error only before the first image; after that it is treated as
            // the end of the file.
            if (m_nFrameCount == 0) RaiseBadGif(33, 31);
            break;
        }
    }
    if (m_nFrameCount == 0) RaiseBadGif(33, 32);
}

// Copies the whole palette array whatever the number of colours; palNumEntries tells how many
// entries count.
void CamGifDecoder::CopyGlobalPalette(CamPaletteBlock* block) const {
    block->palVersion = ce::kPaletteVersion;
    block->palNumEntries = static_cast<WORD>(m_nGlobalColors);
    std::memcpy(block->palPalEntry, m_aGlobalPalette, sizeof m_aGlobalPalette);
}

// The stream must stand just behind the image descriptor. The table is consumed even when no block
// is given, because the LZW data follows it directly.
void CamGifDecoder::ReadLocalPalette(CamStream* stream, BYTE packed, CamPaletteBlock* block) {
    const int colors = 1 << ((packed & 7) + 1);
    const BYTE* table = stream->Advance(static_cast<DWORD>(3 * colors));
    if (!block) return;
    for (int i = 0; i < colors; ++i) {
        block->palPalEntry[i] = ce::PALETTEENTRY{table[3 * i], table[3 * i + 1], table[3 * i + 2], 0};
    }
    block->palVersion = ce::kPaletteVersion;
    block->palNumEntries = static_cast<WORD>(colors);
}

void CamGifDecoder::ReadFrameInfo(CamStream* stream, CamFrameInfo* info, int frame) {
    if (info && frame >= 0 && frame < m_nFrameCount) ParseFrame(stream, info, frame);
}

// Fills the record from the control block and the descriptor without touching pixel data. The
// palette pointer is an input: the caller sets it to a block to be filled or to null.
void CamGifDecoder::ParseFrame(CamStream* stream, CamFrameInfo* info, int frame) {
    const DWORD control = SlotOffset(m_aControlOffsets.Get(frame));
    if (control != 0) {
        SeekTo(stream, control);
        const BYTE* block = stream->Advance(5);
        // A packed byte of 0x09 means disposal 2, no user input and a valid transparent index,
        // which is then taken from block[4].
        const BYTE packed = block[1];
        info->m_nDisposal = (packed >> 2) & 7;
        info->m_bUserInput = (packed >> 1) & 1;
        info->m_nDelay = static_cast<int>(Word(block + 2));
        info->m_nTransparent = (packed & 1) ? block[4] : -1;
    } else {
        // Without a control block the frame gets a delay of 100, one second in the format's
        // hundredths, and no transparent colour, marked by -1 since 0 is a valid index.
        info->m_nDelay = 100;
        info->m_nDisposal = 0;
        info->m_bUserInput = 0;
        info->m_nTransparent = -1;
    }

    SeekTo(stream, SlotOffset(m_aDescriptorOffsets.Get(frame)));
    const BYTE* descriptor = stream->Advance(9);
    const int left = static_cast<int>(Word(descriptor));
    const int top = static_cast<int>(Word(descriptor + 2));
    const int width = static_cast<int>(Word(descriptor + 4));
    const int height = static_cast<int>(Word(descriptor + 6));
    const BYTE packed = descriptor[8];
    info->m_rcFrame = CamRect(left, top, left + width, top + height);
    info->m_nBytesPerPixel = 1;
    info->m_nReserved = 0;
    info->m_bInterlaced = (packed >> 6) & 1;
    if (info->m_pPalette) {
        if (packed & 0x80) {
            ReadLocalPalette(stream, packed, info->m_pPalette);
        } else {
            CopyGlobalPalette(info->m_pPalette);
        }
    }
}

// Leaves the stream at the first data sub-block and the decoder ready for the first row. The order
// follows the file: descriptor, optional local table, minimum code size.
void CamGifDecoder::BeginFrameData(CamStream* stream, CamFrameInfo* info, int frame) {
    SeekTo(stream, SlotOffset(m_aDescriptorOffsets.Get(frame)));
    stream->Skip(8);
    const BYTE packed = *stream->NextByte();
    if (packed & 0x80) {
        ReadLocalPalette(stream, packed, info->m_pPalette);
    } else if (info->m_pPalette) {
        CopyGlobalPalette(info->m_pPalette);
    }
    StartLzw(stream);
}

void CamGifDecoder::StartLzw(CamStream* stream) {
    m_pStream = stream;
    m_nMinCodeSize = *stream->NextByte();
    if (m_nMinCodeSize == 0) m_nMinCodeSize = static_cast<DWORD>(m_nGlobalBits);
    // 12-bit codes leave no room for the clear and end codes of a larger alphabet.
    if (m_nMinCodeSize > 11) RaiseBadGif(64, 3);
    // With a minimum code size of 8 the clear code is 256, the end code 257, the running code
    // starts at 258 and codes are first read with 9 bits.
    m_nClearCode = DWORD{1} << m_nMinCodeSize;
    m_nEndCode = m_nClearCode + 1;
    m_nRunningCode = m_nClearCode + 2;
    m_nCodeSize = m_nMinCodeSize + 1;
    m_nThreshold = DWORD{1} << m_nCodeSize;
    m_nPreviousCode = kNoCode;
    m_nCurrentCode = kNoCode;
    m_nStackPointer = 0;
    m_nBitsHeld = 0;
    m_dwBits = 0;
    m_nBlockLeft = 0;
    m_nBlockPosition = 0;
    m_bDataEnded = false;
    // A prefix of kNoCode marks an entry as undefined, which is how DecodePixels notices a code
    // used too early.
    for (WORD& prefix : m_anPrefix) prefix = kNoCode;
    // Codes below the clear code stand for one pixel each, so their strings have length 1 and
    // begin with themselves.
    for (DWORD code = 0; code < m_nClearCode; ++code) {
        m_anLength[code] = 1;
        m_abFirst[code] = static_cast<BYTE>(code);
    }
}

// Takes whole bytes of the current sub-block above the held bits until at least need bits are
// held, reading the next sub-block only once this one is used up; false at the closing
// sub-block. Where eight bytes of the sub-block are left they are added in one word: the bits
// above the whole bytes taken are the true bits of the next byte, so adding that byte again
// later changes nothing.
bool CamGifDecoder::FillBits(std::uint64_t& bits, DWORD& bitsHeld, const BYTE*& block, DWORD& blockLeft,
                             DWORD need) {
    // Since at most 12 bits are needed, one word refill is enough: with 5 bits held it takes (63 -
    // 5) >> 3 = 7 bytes and ends at 61 bits. It never takes all eight, so the byte whose bits
    // already lie above the count is still waiting in the same sub-block.
    while (bitsHeld < need) {
        if (blockLeft >= 8) {
            std::uint64_t word = 0;
            for (int k = 7; k >= 0; --k) word = (word << 8) | block[k];
            bits |= word << bitsHeld;
            const DWORD taken = (63 - bitsHeld) >> 3;
            block += taken;
            blockLeft -= taken;
            bitsHeld += 8 * taken;
            return true;
        }
        if (blockLeft == 0) {
            const DWORD length = *m_pStream->NextByte();
            // The closing sub-block: whatever codes the image still owed are not there.
            if (length == 0) return false;
            // The sub-block is copied into the object because DecodePixels saves its place as an
            // index into m_abBlock and resumes there in the next call.
            std::memcpy(m_abBlock, m_pStream->Advance(length), length);
            block = m_abBlock;
            blockLeft = length;
            continue;
        }
        bits |= std::uint64_t{*block++} << bitsHeld;
        bitsHeld += 8;
        --blockLeft;
    }
    return true;
}

// Writes up to count pixels, beginning with those left over from a string that did not fit the
// previous row. The result is false only when the data has ended and nothing was written, so a row
// cut short still counts and the following call reports the end.
bool CamGifDecoder::DecodePixels(BYTE* line, int count) {
    int i = 0;
    while (m_nStackPointer > 0 && i < count) line[i++] = m_abStack[--m_nStackPointer];
    if (i == count || m_bDataEnded) return i > 0 || !m_bDataEnded;

    // The loop runs on local copies of the code reader's state: the line's bytes may alias
    // the members, which would otherwise be stored and reloaded around every pixel.
    std::uint64_t bits = m_dwBits;
    DWORD bitsHeld = m_nBitsHeld;
    const BYTE* block = m_abBlock + m_nBlockPosition;
    DWORD blockLeft = m_nBlockLeft;
    DWORD codeSize = m_nCodeSize;
    DWORD runningCode = m_nRunningCode;
    DWORD previous = m_nPreviousCode;
    DWORD code = m_nCurrentCode;
    bool ended = false;
    const DWORD clearCode = m_nClearCode;
    const DWORD endCode = m_nEndCode;
    constexpr DWORD kTableSize = static_cast<DWORD>(kMaxCodes);
    BYTE* out = line + i;
    BYTE* const end = line + count;

    while (out < end) {
        // Data that stops without an end code is handled as if the end code had been read, and the
        // pixels written so far are kept.
        if (bitsHeld < codeSize && !FillBits(bits, bitsHeld, block, blockLeft, codeSize)) {
            code = endCode;
            ended = true;
            break;
        }
        // Codes are packed from the lowest bit up, so the next one is always at the bottom of the
        // held bits.
        code = static_cast<DWORD>(bits) & ((DWORD{1} << codeSize) - 1);
        bits >>= codeSize;
        bitsHeld -= codeSize;
        // Past a full table the running code only has to stay out of it; it never wraps. The
        // threshold is always 2 to the code size.
        if (runningCode < kNoCode) ++runningCode;
        // The width changes after the current code was taken out. With 9 bits, the code that
        // defines entry 511 raises the running code to 513, above 512, and the next code is read
        // with 10 bits. At 12 bits the width stays until a clear code.
        if (runningCode > (DWORD{1} << codeSize) && codeSize < 12) ++codeSize;

        // The first code after a clear has no predecessor and defines nothing, yet it raises the
        // running code. With an end code of 257 the count goes from 258 to 259 there, and the
        // second code makes it 260 and defines entry 258.
        const DWORD defined = runningCode - 2;  // the entry this code defines
        DWORD first;
        if (code < clearCode) {
            first = code;
            *out++ = static_cast<BYTE>(code);
        } else if (code == clearCode) {
            for (WORD& prefix : m_anPrefix) prefix = kNoCode;
            // The continue below skips the update of previous, so the next code starts a new
            // string and adds no entry.
            previous = kNoCode;
            runningCode = endCode + 1;
            codeSize = m_nMinCodeSize + 1;
            continue;
        } else if (code == endCode) {
            ended = true;
            break;
        } else {
            if (m_anPrefix[code] == kNoCode) {
                // Only the entry being defined may be used before it exists: the previous
                // string followed by its own first pixel.
                if (code != defined || previous == kNoCode) RaiseBadGif(64, 1);
                m_anPrefix[code] = static_cast<WORD>(previous);
                // If the previous string is A B, the new one is A B A. The general definition
                // further down writes the same values again, which does no harm.
                m_abSuffix[code] = m_abFirst[previous];
                m_abFirst[code] = m_abFirst[previous];
                m_anLength[code] = static_cast<WORD>(m_anLength[previous] + 1);
            }
            // Entries are defined in rising order from earlier codes, so a chain falls to a
            // pixel in exactly its length's steps; the checks stay for a broken table.
            const int length = m_anLength[code];
            DWORD walk = code;
            // A chain yields its last pixel first. When the whole string fits the row, it is
            // written backwards straight into place; otherwise it goes through the stack.
            if (length <= end - out) {
                BYTE* p = out + length;
                while (walk > clearCode) {
                    if (p == out) RaiseBadGif(64, 2);
                    *--p = m_abSuffix[walk];
                    walk = m_anPrefix[walk];
                    if (walk >= kTableSize) RaiseBadGif(64, 2);
                }
                // One place must remain for the string's first pixel; anything else means that the
                // stored length and the chain disagree.
                if (p != out + 1) RaiseBadGif(64, 2);
                *out = static_cast<BYTE>(walk);
                out += length;
            } else {
                int sp = 0;
                while (walk > clearCode) {
                    if (sp >= kMaxCodes - 1) RaiseBadGif(64, 2);
                    m_abStack[sp++] = m_abSuffix[walk];
                    walk = m_anPrefix[walk];
                    if (walk >= kTableSize) RaiseBadGif(64, 2);
                }
                m_abStack[sp++] = static_cast<BYTE>(walk);
                while (sp > 0 && out < end) *out++ = m_abStack[--sp];
                // What did not fit stays on the stack with the next pixel on top, and the next
                // call starts with it.
                m_nStackPointer = sp;
            }
            first = walk;
        }
        // Once the table is full no entry is added, and the existing ones stay in use until a
        // clear code.
        if (previous != kNoCode && defined < kTableSize) {
            m_anPrefix[defined] = static_cast<WORD>(previous);
            // The new entry is the previous string followed by the first pixel of the current one,
            // so it can only be completed now that the current code has been resolved.
            m_abSuffix[defined] = static_cast<BYTE>(first);
            m_abFirst[defined] = m_abFirst[previous];
            m_anLength[defined] = static_cast<WORD>(m_anLength[previous] + 1);
        }
        previous = code;
    }

    // The local copies must go back into the object, since the next row continues in the middle of
    // the same bit stream.
    m_dwBits = bits;
    m_nBitsHeld = bitsHeld;
    m_nBlockLeft = blockLeft;
    m_nBlockPosition = static_cast<DWORD>(block - m_abBlock);
    m_nCodeSize = codeSize;
    m_nThreshold = DWORD{1} << codeSize;
    m_nRunningCode = runningCode;
    m_nPreviousCode = previous;
    m_nCurrentCode = code;
    // The flag is only ever set here; StartLzw clears it for the next frame.
    if (ended) m_bDataEnded = true;
    const int written = static_cast<int>(out - line);
    return written > 0 || !m_bDataEnded;
}

// Decodes the part of the frame inside the clip rectangle and stretches or shrinks it to the
// destination size by picking the nearest earlier row and column. Returns without drawing for a
// bad index or an empty intersection. If the data ends early, the destination rows not reached
// keep what they held.
void CamGifDecoder::DecodeFrame(CamStream* stream, CamFrameInfo* info, int frame) {
    if (!info || frame < 0 || frame >= m_nFrameCount) return;
    CamRect visible;
    if (!visible.Intersect(info->m_rcFrame, info->m_rcClip)) return;
    // From here the visible part is relative to the frame's own corner, matching the decoded rows.
    visible.Offset(-info->m_rcFrame.left, -info->m_rcFrame.top);
    const int frameWidth = info->m_rcFrame.Width();
    const int frameHeight = info->m_rcFrame.Height();
    const int bytesPerPixel = info->m_nBytesPerPixel > 0 ? info->m_nBytesPerPixel : 1;

    // Zeroed: a row cut short by the end of the data shows no stale heap bytes.
    const std::size_t lineBytes = static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(bytesPerPixel);
    std::unique_ptr<BYTE[]> line(new (std::nothrow) BYTE[lineBytes]());
    if (!line) CamThrowNew(ERR_CAM_NO_MEMORY, kGifLocation, 63, 11);

    // Runs before the destination is checked, so a caller without destination bits still gets the
    // palette.
    BeginFrameData(stream, info, frame);

    const int destWidth = info->m_nDestWidth;
    const int destHeight = info->m_nDestHeight;
    BYTE* const bits = info->m_pDestBits;
    if (!bits || destWidth <= 0 || destHeight <= 0) return;
    // A negative padding counts as 0. The product is formed in 64 bits, as are the row offsets
    // made from it.
    const std::int64_t stride =
        (std::int64_t{destWidth} + (info->m_nDestPadding > 0 ? info->m_nDestPadding : 0)) * bytesPerPixel;
    auto destRow = [&](std::int64_t y) { return bits + y * stride; };

    const std::uint64_t visibleLeft = static_cast<std::uint64_t>(visible.left);
    const std::uint64_t visibleTop = static_cast<std::uint64_t>(visible.top);
    const std::uint64_t visibleWidth = static_cast<std::uint64_t>(visible.Width());
    const std::uint64_t visibleHeight = static_cast<std::uint64_t>(visible.Height());
    const std::uint64_t columns = static_cast<std::uint64_t>(destWidth);
    const std::uint64_t rows = static_cast<std::uint64_t>(destHeight);

    // Column x shows source column left + x * visible width / destination width, stepped
    // without a division per pixel.
    auto scaleRow = [&](BYTE* dest) {
        const BYTE* source = line.get() + visibleLeft;
        if (visibleWidth == columns) {
            std::memcpy(dest, source, columns);
            return;
        }
        // Whole steps and a remainder replace the division. For 5 source columns shown in 3, step
        // is 1 and rest is 2, and the columns picked are 0, 1 and 3, the same as x * 5 / 3.
        const std::uint64_t step = visibleWidth / columns;
        const std::uint64_t rest = visibleWidth % columns;
        std::uint64_t column = 0;
        std::uint64_t carry = 0;
        for (std::uint64_t x = 0; x < columns; ++x) {
            dest[x] = source[column];
            column += step;
            carry += rest;
            if (carry >= columns) {
                carry -= columns;
                ++column;
            }
        }
    };

    if (!info->m_bInterlaced) {
        std::uint64_t next = 0;  // the next source row the data holds
        auto decodeRow = [&] {
            ++next;
            return DecodePixels(line.get(), frameWidth);
        };
        // Rows above the visible part must be decoded too, because each row's codes build on the
        // strings before it.
        while (next < visibleTop) {
            if (!decodeRow()) return;
        }
        // Matches no source row, so the first destination row is always decoded and never copied
        // from a row before the buffer.
        std::uint64_t shown = UINT64_MAX;
        for (std::uint64_t y = 0; y < rows; ++y) {
            // With 2 visible rows shown in 4, the sources are 0, 0, 1, 1: each repeat copies the
            // destination row above it instead of decoding again.
            const std::uint64_t source = visibleTop + y * visibleHeight / rows;
            if (source == shown) {
                std::memcpy(destRow(static_cast<std::int64_t>(y)), destRow(static_cast<std::int64_t>(y) - 1), columns);
                continue;
            }
            // When shrinking, the source rows that no destination row shows are decoded and
            // dropped.
            while (next < source) {
                if (!decodeRow()) return;
            }
            if (!decodeRow()) return;
            scaleRow(destRow(static_cast<std::int64_t>(y)));
            shown = source;
        }
        return;
    }

    // Interlaced rows arrive in four passes: rows 0, 8, 16 and so on, then 4, 12, then 2, 6, 10,
    // and at last the odd rows.
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    const std::uint64_t visibleBottom = visibleTop + visibleHeight;
    for (int pass = 0; pass < 4; ++pass) {
        for (std::uint64_t row = static_cast<std::uint64_t>(kPassStart[pass]);
             row < static_cast<std::uint64_t>(frameHeight); row += static_cast<std::uint64_t>(kPassStep[pass])) {
            // The last pass needs nothing below the visible part.
            if (pass == 3 && row >= visibleBottom) break;
            // Rows outside the visible part are decoded as well, since the data holds the rows in
            // pass order and cannot be skipped into.
            if (!DecodePixels(line.get(), frameWidth)) return;
            if (row < visibleTop || row >= visibleBottom) continue;
            // The destination rows y with visible top + y * visible height / rows == row.
            const std::uint64_t k = row - visibleTop;
            // Both bounds are rounded up. With 3 visible rows shown in 5, row k = 1 covers from 7
            // / 3 = 2 up to but not including 12 / 3 = 4, thus destination rows 2 and 3. When
            // shrinking, the two bounds can be equal and the row is not shown.
            const std::uint64_t first = (k * rows + visibleHeight - 1) / visibleHeight;
            const std::uint64_t end = ((k + 1) * rows + visibleHeight - 1) / visibleHeight;
            for (std::uint64_t y = first; y < end && y < rows; ++y) {
                if (y == first) {
                    scaleRow(destRow(static_cast<std::int64_t>(y)));
                } else {
                    // The repeats are copied from the first destination row of the range, which
                    // was scaled just before and need not be scaled again.
                    std::memcpy(destRow(static_cast<std::int64_t>(y)), destRow(static_cast<std::int64_t>(first)),
                                columns);
                }
            }
        }
    }
}
