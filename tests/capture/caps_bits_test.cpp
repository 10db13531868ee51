// The kit's bit reading takes short cuts: a Huffman code is looked up from its first bits, and
// bits are gathered a byte at a time. Each must read exactly what the plain bit-at-a-time form
// reads, with the same result and the same position, over stuffed bytes, markers, the end of
// the bytes and codes too long for the lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "device/codecs/caps_kit.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gathers n bits, first bit highest, so 1, 0, 1 gives 5. The first nonzero result of Bit ends the
// read: *value is then left unwritten and the reader stays where Bit left it, which is the
// position the fast read has to match. With n 0 the value is 0 and nothing moves.
int PlainBits(caps::BitReader& bits, int n, int* value) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        int b = 0;
        if (const int r = bits.Bit(&b)) return r;
        v = (v << 1) | b;
    }
    *value = v;
    return 0;
}

caps::HuffmanTable Table(std::vector<int> counts) {
    caps::HuffmanTable t;
    t.present = true;
    // counts[0] is the number of one-bit codes and goes to bits[1], since bits is indexed by code
    // length. Entries past the sixteenth are dropped.
    for (std::size_t n = 0; n < counts.size() && n < 16; ++n) t.bits[n + 1] = static_cast<std::uint8_t>(counts[n]);
    // 37 is odd, so v * 37 + 11 takes each byte value once (0 gives 11, 1 gives 48). A decode that
    // lands on the wrong entry therefore cannot return the right value by chance.
    for (int v = 0; v < 256; ++v) t.values[v] = static_cast<std::uint8_t>((v * 37 + 11) & 0xFF);
    return t;
}

struct TableCase {
    const char* name;
    caps::HuffmanTable table;
};

std::vector<TableCase> Tables() {
    return {
        {"DC luminance", Table({0, 1, 5, 1, 1, 1, 1, 1, 1})},
        {"AC luminance", Table({0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D})},
        {"long codes only", Table({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64})},
        {"codes past the lookup", Table({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
        {"one code", Table({1})},
        {"more values than the table holds", Table({0, 0, 0, 0, 0, 0, 0, 200, 200})},
        {"none", Table({})},
    };
}

// Random scan bytes: FF mostly stuffed, sometimes a marker or fill; cut anywhere.
Bytes Stream(std::mt19937& rng, std::size_t length, int ffPercent) {
    Bytes out;
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
    while (out.size() < length) {
        if (percent(rng) < ffPercent) {
            out.push_back(0xFF);
            const int p = percent(rng);
            // Of the second bytes after FF, 70 in 100 are the stuffed zero, 10 are D9, 10 run over
            // D0 to D7 (p 80 to 87, then 88 and 89 give D0 and D1 again) and 10 are another FF.
            out.push_back(p < 70 ? 0x00 : p < 80 ? 0xD9 : p < 90 ? static_cast<std::uint8_t>(0xD0 + p % 8) : 0xFF);
        } else {
            out.push_back(static_cast<std::uint8_t>(byte(rng)));
        }
    }
    // The FF branch adds two bytes, so the loop can overshoot by one. Cutting back can leave a
    // lone FF as the last byte, a case worth having.
    out.resize(length);
    return out;
}

TEST(CapsBitsTest, ShortCutsReadAsThePlainForm) {
    std::mt19937 rng(2026);
    const std::vector<TableCase> tables = Tables();
    for (const TableCase& t : tables) {
        SCOPED_TRACE(t.name);
        const caps::HuffmanDecoder decoder(t.table);
        for (const int ffPercent : {0, 5, 30, 90}) {
            for (const std::size_t length : {0u, 1u, 2u, 3u, 5u, 40u, 300u}) {
                const Bytes data = Stream(rng, length, ffPercent);
                // Starts are bit positions and include the very end: length 0 runs only start 0,
                // length 1 runs starts 0 to 8.
                for (std::size_t start = 0; start < 16 && start <= length * 8; ++start) {
                    caps::BitReader fast(data.data(), data.size(), start), plain(data.data(), data.size(), start);
                    std::uniform_int_distribution<int> op(0, 17);
                    for (int step = 0; step < 400; ++step) {
                        // 0 to 16 is a bit count, 17 is a Huffman decode, so the decodes begin at
                        // whatever bit the earlier reads stopped on.
                        const int n = op(rng);
                        int a = -1, b = -1, ra = 0, rb = 0;
                        if (n == 17) {
                            ra = decoder.Decode(fast, &a);
                            rb = decoder.DecodeBitwise(plain, &b);
                        } else {
                            ra = fast.Bits(n, &a);
                            rb = PlainBits(plain, n, &b);
                        }
                        ASSERT_EQ(ra, rb) << "length " << length << " start " << start << " step " << step;
                        // After a failure the values are not compared, because PlainBits leaves
                        // its own unwritten; result and position still have to agree.
                        if (ra == 0) {
                            ASSERT_EQ(a, b) << "step " << step;
                        }
                        ASSERT_EQ(fast.Position(), plain.Position()) << "step " << step;
                        if (ra) break;
                    }
                }
            }
        }
    }
}

// Peek says how many of the bits are there and what they are, and moves nothing.
TEST(CapsBitsTest, PeekSeesWhatBitWouldRead) {
    std::mt19937 rng(7);
    for (const int ffPercent : {0, 20, 80}) {
        for (const std::size_t length : {0u, 1u, 2u, 4u, 9u}) {
            const Bytes data = Stream(rng, length, ffPercent);
            for (std::size_t start = 0; start <= length * 8; ++start) {
                for (const int n : {0, 1, 7, 8, 9, 16, 24}) {
                    const caps::BitReader reader(data.data(), data.size(), start);
                    std::uint32_t seen = 0;
                    const int got = reader.Peek(n, &seen);
                    ASSERT_EQ(reader.Position(), start);
                    caps::BitReader plain = reader;
                    std::uint32_t expected = 0;
                    int count = 0;
                    // The step runs only after a good Bit, so count is the number of bits really
                    // there and expected holds just those, right-aligned. With three bits left and
                    // n 8, Peek must return 3 and the three bits in the low places, not shifted up
                    // to eight.
                    for (int bit = 0; count < n && plain.Bit(&bit) == 0; ++count) expected = (expected << 1) | bit;
                    ASSERT_EQ(got, count) << "length " << length << " start " << start << " n " << n;
                    ASSERT_EQ(seen, expected) << "start " << start << " n " << n;
                    caps::BitReader skipped = reader;
                    // Skipping what Peek saw must land where the single reads did, also when the
                    // last of them failed.
                    skipped.Skip(got);
                    ASSERT_EQ(skipped.Position(), plain.Position()) << "start " << start << " n " << n;
                }
            }
        }
    }
}

}  // namespace
