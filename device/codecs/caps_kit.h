// The imaging kit the quick-preview writer links: JPEG header parsing, Huffman symbol decoding,
// scaled decoding (the reduced inverse DCT) and the baseline encoder of the preview. On
// libjpeg-turbo.
//
// Results are the kit's codes: 0, 1 (no memory), 102 (corrupt data), 105 (more data needed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace caps {

inline constexpr int kKitOk = 0;
inline constexpr int kKitNoMemory = 1;
inline constexpr int kKitCorrupt = 102;
inline constexpr int kKitMoreData = 105;

struct HuffmanTable {
    bool present = false;
    std::uint8_t bits[17] = {};  // bits[n]: codes of length n (1..16)
    std::uint8_t values[256] = {};
};

struct JpegComponent {
    int id = 0;
    int h = 1, v = 1;  // sampling factors
    int quantTable = 0;
    int dcTable = 0, acTable = 0;
};

// What the headers up to the start of scan say.
struct JpegHeader {
    int width = 0, height = 0;
    int componentCount = 0;
    JpegComponent components[4];
    bool baseline = false;  // sequential Huffman-coded, 8-bit (SOF0 or SOF1)
    bool progressive = false;
    std::uint16_t quant[4][64] = {};  // natural order
    HuffmanTable dc[4], ac[4];
    int restartInterval = 0;
    std::size_t scanOffset = 0;  // the first byte after the SOS segment
};

// 0 with the header, 105 when the bytes end before the start of scan, 102 for anything not a
// JPEG up to there (no SOI, EOI first, a byte that is not FF where a marker belongs), 1.
int ParseHeader(const std::uint8_t* data, std::size_t length, JpegHeader* header);

// Bits of an entropy-coded segment. Positions count bits of the stored bytes (the zero byte
// stuffed after FF included) from the buffer's first byte; a marker ends the data.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t length, std::size_t bitPosition)
        : data_(data), length_(length), pos_(bitPosition) {}
    std::size_t Position() const { return pos_; }
    // 0 with the next bit, or 105 at the end of the bytes or a marker.
    int Bit(int* bit);
    // n bits (0..16) as an unsigned number.
    int Bits(int n, int* value) {
        std::uint32_t ahead = 0;
        if (PeekClean(n, &ahead)) {
            Advance(n);
        } else {
            if (Peek(n, &ahead) != n) return BitsSlowly(n, value);
            Skip(n);
        }
        *value = static_cast<int>(ahead);
        return kKitOk;
    }
    // Peek's way through four bytes without an FF: true with the n bits (1..24), which Advance
    // then moves over with no more looking.
    bool PeekClean(int n, std::uint32_t* value) const {
        const std::size_t first = pos_ >> 3;
        if (n <= 0 || n > 24 || first + 4 > length_) return false;
        const std::uint32_t word = BigEndian32(data_ + first);
        if (HoldsFf(word)) return false;
        *value = (word << (pos_ & 7)) >> (32 - n);
        return true;
    }
    void Advance(int n) { pos_ += static_cast<std::size_t>(n); }
    // The next n bits (0..24) without moving, in *value; how many of them there are before the
    // end of the bytes or a marker (fewer than n: *value holds those).
    int Peek(int n, std::uint32_t* value) const {
        // Four bytes without an FF hold any 24 bits from any bit of the first: no stuffing, no
        // marker.
        const std::size_t first = pos_ >> 3;
        if (n > 0 && n <= 24 && first + 4 <= length_) {
            const std::uint32_t word = BigEndian32(data_ + first);
            if (!HoldsFf(word)) {
                *value = (word << (pos_ & 7)) >> (32 - n);
                return n;
            }
        }
        return PeekSlowly(n, value);
    }
    // Moves over n bits that Peek found there.
    void Skip(int n) {
        const std::size_t first = pos_ >> 3;
        if (n >= 0 && n <= 24 && first + 4 <= length_ && !HoldsFf(BigEndian32(data_ + first))) {
            pos_ += static_cast<std::size_t>(n);
        } else {
            SkipSlowly(n);
        }
    }
    // Moves to the next byte boundary.
    void Align() { pos_ = (pos_ + 7) & ~static_cast<std::size_t>(7); }
    // Passes over the restart marker at the current byte; 102 when there is none.
    int Restart();

private:
    static std::uint32_t BigEndian32(const std::uint8_t* p) {
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
    static bool HoldsFf(std::uint32_t word) {
        const std::uint32_t x = ~word;
        return ((x - 0x01010101u) & ~x & 0x80808080u) != 0;
    }
    // A bit at a time, as Bit reads them.
    int BitsSlowly(int n, int* value);
    int PeekSlowly(int n, std::uint32_t* value) const;
    void SkipSlowly(int n);

    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t pos_;
};

// A table's decoding form (ITU-T T.81 F.2.2.3).
class HuffmanDecoder {
public:
    explicit HuffmanDecoder(const HuffmanTable& table);
    // 0 with the symbol, 105 out of data, 102 for a code the table lacks.
    int Decode(BitReader& bits, int* symbol) const {
        std::uint32_t ahead = 0;
        const bool clean = bits.PeekClean(16, &ahead);
        if (!clean && bits.Peek(16, &ahead) != 16) return DecodeBitwise(bits, symbol);
        const std::uint16_t found = lookup_[ahead >> (16 - kLookupBits)];
        if (!found) return DecodeLong(bits, ahead, symbol);
        if (clean) {
            bits.Advance((found >> 8) & 0x7F);
        } else {
            bits.Skip((found >> 8) & 0x7F);
        }
        if (found & kLookupCorrupt) return kKitCorrupt;
        *symbol = found & 0xFF;
        return kKitOk;
    }
    // The same, a bit at a time: what the lookup and the long codes stand for, and the way
    // near a marker and the end of the bytes.
    int DecodeBitwise(BitReader& bits, int* symbol) const;

    static constexpr int kLookupBits = 8;

private:
    // What the bitwise decode makes of the first kLookupBits bits: the code's length << 8 and
    // its symbol, kLookupCorrupt added for a code past the values; 0 when it reads more.
    static constexpr std::uint16_t kLookupCorrupt = 0x8000;
    // A code longer than the lookup, from the 16 bits ahead.
    int DecodeLong(BitReader& bits, std::uint32_t ahead, int* symbol) const;
    int maxcode_[18] = {};
    int mincode_[17] = {};
    int valptr_[17] = {};
    std::uint8_t values_[256] = {};
    std::uint16_t lookup_[1 << kLookupBits] = {};
};

// `category` bits, sign-extended (T.81 F.2.2.1).
int ReceiveExtend(BitReader& bits, int category, int* value);

// A JPEG decoded at 1/scale (1, 2, 4, 8) of its size from bytes fed in parts, one row of MCUs
// at a time, to the components' planes without colour conversion or upsampling.
class ScaledDecoder {
public:
    ScaledDecoder();
    ~ScaledDecoder();
    ScaledDecoder(const ScaledDecoder&) = delete;
    ScaledDecoder& operator=(const ScaledDecoder&) = delete;

    // Appends bytes; what has been consumed is dropped. 0, or 1 with nothing appended.
    int Feed(const std::uint8_t* data, std::size_t length);
    // Bytes of the stream consumed so far.
    std::size_t Consumed() const;
    // 0, 105 (feed more and call again) or 102.
    int ReadHeader(JpegHeader* header);
    // After the header: the output size becomes ceil(size / scale).
    int Start(int scale);
    int OutputWidth() const;
    int OutputHeight() const;
    // Per component after Start: the plane's width (whole blocks) and its rows per MCU row.
    int PlaneWidth(int component) const;
    int PlaneRows(int component) const;
    // Decodes the next row of MCUs: 0 with `Row(c, r)` holding it, 105 for more data, 102.
    int ReadMcuRow();
    const std::uint8_t* Row(int component, int row) const;
    bool Done() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The baseline encoder of the preview: YCbCr 4:2:0 (Y 2x2, Cb and Cr 1x1), the Annex K tables
// scaled for the quality, written from bands of 16 luma rows. Its output starts with exactly
// SOI, APP0 "JFIF", one DQT, SOF0, one DHT with the four tables, SOS.
class BaselineEncoder {
public:
    BaselineEncoder();
    ~BaselineEncoder();
    BaselineEncoder(const BaselineEncoder&) = delete;
    BaselineEncoder& operator=(const BaselineEncoder&) = delete;

    int Start(int width, int height, int quality);
    // Rows padded to a multiple of 16 (luma) and 8 (chroma) pixels wide; 16 luma rows and 8 of
    // each chroma plane.
    int WriteBand(const std::uint8_t* const* y, const std::uint8_t* const* cb, const std::uint8_t* const* cr);
    int BandsLeft() const;
    // Ends the scan (EOI) and hands out the JPEG.
    int Finish(std::vector<std::uint8_t>* jpeg);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace caps
