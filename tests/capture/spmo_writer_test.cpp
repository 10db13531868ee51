/*
 * Builds preview objects from generated JPEGs, inserts them into the photos, reads them back and
 * compares the result with what other decoders say. A photo goes through BuildObject to Insert,
 * then Extract takes the object out again and RebuildPreview turns its scan into a JPEG that
 * TurboJPEG and libjpeg can read. The index beside the scan is parsed by hand and tried out by
 * decoding MCUs from the places it names. A second, simpler reduction of the photo gives the bytes
 * the builder's scan has to equal. The later tests go to the result codes, the search for a JPEG's
 * end and the index walk by themselves, partly with large allocations made to fail. The failure
 * limit is shared state, so a test that sets it sets it back to 0 before it checks anything.
 */
#include "capture/spmo_writer.h"

#include <cmath>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/capture/largest_new.h"
#include "tests/capture/spmo_test_jpegs.h"

namespace {

using namespace spmo_test;

// The code is that of the first call that failed, or 0; the object stays empty unless the end call
// handed one over.
struct Built {
    int code = -1;
    Bytes object;
};

// The object of a photo, fed in pieces of `piece` bytes (0: in one call).
Built BuildObject(const Bytes& jpeg, int target, std::size_t piece = 0) {
    Built out;
    SpmoBuilder* builder = nullptr;
    if ((out.code = caps_createSpmoBegin(&builder, {target, target})) != 0) return out;
    // With `piece` 0 the step is the whole photo, so the loop runs once. Otherwise the last part
    // is cut to what is left: 2500 bytes in pieces of 1000 go as 1000, 1000 and 500.
    const std::size_t step = piece ? piece : jpeg.size();
    for (std::size_t at = 0; at < jpeg.size(); at += step) {
        const CapsData data{static_cast<ce::DWORD>(std::min(step, jpeg.size() - at)), jpeg.data() + at};
        if ((out.code = caps_createSpmoIterate(builder, data)) != 0) break;
    }
    SpmoObject* object = nullptr;
    // The end call is made after a refused part too, since the builder still has to be finished.
    // Its own code counts only when the parts went in without an error, so the first failure is
    // the one reported.
    const int end = caps_createSpmoEnd(builder, &object);
    if (out.code == 0) out.code = end;
    if (object) {
        // The bytes are copied out before the object is destroyed, so the tests hold a plain
        // vector and have nothing to release.
        out.object.assign(object->bytes, object->bytes + object->size);
        caps_destroySpmo(object);
    }
    return out;
}

// A segment costs 20 bytes beside its payload: 2 for the marker, 2 for the length field and 16 for
// the header that Extract reads. The payload stops at 65517 because 65517 + 18 is 65535, the
// largest value the length field holds. The division is not rounded up but has 1 added, so an
// object of exactly 65517 bytes counts as two segments, 65517 + 40 bytes.
std::size_t SegmentBytes(std::size_t objectSize) { return objectSize + 20 * (objectSize / 65517 + 1); }

// Inserts into a copy of the photo with `spare` bytes beyond what the segments need.
struct Inserted {
    int code = -1;
    Bytes jpeg;  // as long as the new length says, or the buffer as it was left
};
// A `length` of ~0u means the photo's true size. Other values are handed on as they are, so that 0
// can be tested as a length of its own.
Inserted Insert(const Bytes& photo, Bytes& object, long spare = 0, ce::DWORD length = ~0u) {
    Inserted out;
    // The sum is signed because `spare` may be negative: -1 offers a buffer one byte too small.
    const std::size_t capacity = static_cast<std::size_t>(
        static_cast<long>(photo.size() + SegmentBytes(object.size())) + spare);
    Bytes buffer(photo);
    // The buffer has at least the photo's size even where the stated capacity is smaller, and the
    // room behind the photo is filled with zeros.
    buffer.resize(std::max(capacity, photo.size()), 0);
    SpmoObject handle{static_cast<ce::DWORD>(object.size()), object.data()};
    ce::DWORD newLength = 0;
    out.code = caps_insertSpmoIntoJpeg({static_cast<ce::DWORD>(capacity), buffer.data()}, &handle,
                                       length == ~0u ? static_cast<ce::DWORD>(photo.size()) : length, &newLength);
    // Trimmed on success only. After a refusal the whole buffer is returned, so the caller can
    // check that the photo in it was left alone.
    if (out.code == 0) buffer.resize(newLength);
    out.jpeg = buffer;
    return out;
}

// The object back from the file's SCALADO segments, their headers checked on the way.
std::optional<Bytes> Extract(const Bytes& jpeg, std::vector<Segment>* found = nullptr) {
    // Counted from the 0xFF of the marker, a segment holds the length at 2, the 8 byte name at 4,
    // the number of segments at 12, its own number from 0 at 14, the object's full size at 16 and
    // the payload from 20. The numbers are big-endian.
    Bytes object;
    std::uint32_t count = 0, total = 0, next = 0;
    for (const Segment& s : Segments(jpeg)) {
        // Eight bytes are compared, so the zero that ends the name has to be there as well. Other
        // APP4 segments are passed over.
        if (s.marker != 0xE4 || std::memcmp(&jpeg[s.offset + 4], "SCALADO", 8) != 0) continue;
        const std::uint8_t* p = &jpeg[s.offset];
        // The first segment sets the count and the total that the later ones have to repeat.
        if (next == 0) {
            count = Be(p + 12, 2);
            total = Be(p + 16, 4);
        }
        EXPECT_EQ(Be(p + 12, 2), count);
        EXPECT_EQ(Be(p + 14, 2), next);
        EXPECT_EQ(Be(p + 16, 4), total);
        ++next;
        // The length field counts itself but not the marker, so the payload ends at 2 + length. A
        // length of 18 gives an empty payload, which is how the second segment of a 65517 byte
        // object looks.
        object.insert(object.end(), p + 20, p + 2 + s.length);
        if (found) found->push_back(s);
    }
    // No segment, a missing one or a wrong total gives nullopt, so callers test the result before
    // they use the object.
    if (next == 0 || next != count || object.size() != total) return std::nullopt;
    return object;
}

// The preview as a JPEG of its own: the headers libjpeg writes for the same size, quality and
// sampling (the same tables), the object's scan, EOI.
Bytes RebuildPreview(const Bytes& object) {
    JpegShape shape;
    shape.width = static_cast<int>(Be(&object[24], 2));
    shape.height = static_cast<int>(Be(&object[26], 2));
    shape.quality = 75;
    // What the picture shows does not matter here, as the bytes up to the scan depend on the size,
    // quality and sampling alone. The shape's default sampling is 4:2:0, the one the preview has.
    const Bytes like = MakeJpeg(shape);
    Bytes out(like.begin(), like.begin() + static_cast<long>(ScanStart(like)));
    // The scan's length is a 3 byte number at 39 and the scan itself starts at 42; the index
    // follows directly behind it.
    const std::size_t scan = Be(&object[39], 3);
    out.insert(out.end(), object.begin() + 42, object.begin() + 42 + static_cast<long>(scan));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The index in parsed form. A chunk covers the MCUs from firstMcu to lastMcu, both included, and
// `offset` is the byte where it starts in the preview's JPEG.
struct Index {
    struct Chunk {
        std::uint32_t offset, firstMcu, lastMcu, length;
    };
    std::vector<Chunk> chunks;
    // The bit where each MCU starts, counted from the start of its chunk and not of the scan.
    // Sixteen bits reach at most 65535 bits, a little under 8192 bytes, into a chunk.
    std::vector<std::uint16_t> mcuOffsets;
    // One byte per block, in scan order: the block's DC level, and the number of bits its code
    // takes.
    Bytes levels, bits;
};
Index ParseIndex(const std::uint8_t* p, std::size_t mcus, std::size_t blocksPerMcu) {
    Index index;
    // Numbers in the index are little-endian, unlike those in the object's header. The count takes
    // 2 of the first 4 bytes, and the chunk records of 24 bytes follow.
    const std::uint32_t n = Le(p, 2);
    p += 4;
    for (std::uint32_t i = 0; i < n; ++i, p += 24) {
        // These are EXPECTs because an ASSERT returns without a value and so does not compile in a
        // function that returns one. The same holds for the other helpers here that give something
        // back.
        EXPECT_EQ(Le(p + 4, 4), 0u);
        EXPECT_EQ(Le(p + 16, 4), 0u);
        index.chunks.push_back({Le(p, 4), Le(p + 8, 4), Le(p + 12, 4), Le(p + 20, 4)});
    }
    for (std::size_t m = 0; m < mcus; ++m, p += 2) index.mcuOffsets.push_back(static_cast<std::uint16_t>(Le(p, 2)));
    index.levels.assign(p, p + mcus * blocksPerMcu);
    p += mcus * blocksPerMcu;
    index.bits.assign(p, p + mcus * blocksPerMcu);
    return index;
}

// The DC coefficients of a 4:2:0 JPEG in scan order (Y four, Cb, Cr per MCU) and the quantiser
// of each block's component.
struct ScanOrder {
    // Three parallel arrays with one entry per block: block b of MCU m is at m * 6 + b, the order
    // in which the index lists its levels and lengths.
    std::vector<int> dc, quant, component;
    std::size_t mcus = 0;
};
ScanOrder InScanOrder(const Coefficients& c) {
    ScanOrder out;
    // Chroma is sampled 1x1, so a chroma block stands for one MCU and the Cb plane gives the MCU
    // grid. 640 x 480 gives 40 x 30, that is 1200 MCUs and 7200 blocks.
    const int across = c.planes[1].blocksAcross, down = c.planes[1].blocksDown;
    out.mcus = static_cast<std::size_t>(across) * down;
    for (int my = 0; my < down; ++my) {
        for (int mx = 0; mx < across; ++mx) {
            for (int k = 0; k < 3; ++k) {
                const Coefficients::Plane& p = c.planes[static_cast<std::size_t>(k)];
                for (int by = 0; by < p.v; ++by) {
                    for (int bx = 0; bx < p.h; ++bx) {
                        // The planes are stored by rows of blocks, the scan goes MCU by MCU. For
                        // luma with mx = 1, my = 0, bx = 1, by = 1 this takes row 1, column 3.
                        out.dc.push_back(p.dc[static_cast<std::size_t>(my * p.v + by) * p.blocksAcross + mx * p.h + bx]);
                        out.quant.push_back(p.dcQuant);
                        out.component.push_back(k);
                    }
                }
            }
        }
    }
    return out;
}

// Decodes MCU m of a 4:2:0 preview from the place the index gives, with the DC predictors a
// viewer knows from the blocks before: the DC values must be libjpeg's, the lengths the index's.
void ExpectResumesAt(const Bytes& preview, std::size_t kitScanStart, const Index& index, const ScanOrder& order,
                     std::size_t m) {
    // An ASSERT below ends this helper but not the test that called it; the trace tells which MCU
    // a failure belongs to.
    SCOPED_TRACE(testing::Message() << "MCU " << m);
    const Index::Chunk* chunk = nullptr;
    for (const Index::Chunk& c : index.chunks) {
        if (m >= c.firstMcu && m <= c.lastMcu) chunk = &c;
    }
    ASSERT_NE(chunk, nullptr);
    caps::JpegHeader header;
    ASSERT_EQ(caps::ParseHeader(preview.data(), preview.size(), &header), 0);
    // The index counts from a header of `kitScanStart` bytes, while the rebuilt preview has
    // libjpeg's header, whose length need not be the same. Taking one start off and adding the
    // other moves the place over; the MCU's own offset is already in bits and is added after the
    // factor of 8.
    const std::size_t bit = (chunk->offset - kitScanStart + header.scanOffset) * 8 + index.mcuOffsets[m];
    caps::BitReader bits(preview.data(), preview.size(), bit);
    for (int b = 0; b < 6; ++b) {
        const std::size_t block = m * 6 + static_cast<std::size_t>(b);
        const int component = order.component[block];
        int predictor = 0;
        // DC values are coded as differences from the previous block of the same component, so the
        // search goes backwards past the others. Block 0 of an MCU finds block 3 of the MCU
        // before, with that one's Cr and Cb skipped. The first block of a component finds nothing
        // and keeps 0.
        for (std::size_t k = block; k-- > 0;) {
            if (order.component[k] == component) {
                predictor = order.dc[k];
                break;
            }
        }
        const caps::JpegComponent& info = header.components[component];
        const caps::HuffmanDecoder dc(header.dc[info.dcTable]), ac(header.ac[info.acTable]);
        const std::size_t start = bits.Position();
        int category = 0, diff = 0;
        ASSERT_EQ(dc.Decode(bits, &category), 0);
        ASSERT_EQ(caps::ReceiveExtend(bits, category, &diff), 0);
        EXPECT_EQ(predictor + diff, order.dc[block]) << "block " << b;
        // The low four bits of `rs` are the size of a coefficient, the high four the zeros before
        // it: 0x32 means 3 zeros and a value of 2 bits, so k moves on by 4. Size 0 ends the block,
        // except for 0xF0, which stands for 16 zeros and has no value bits. The values are read
        // only to move the reader to the block's end.
        for (int k = 1; k < 64;) {
            int rs = 0, skipped = 0;
            ASSERT_EQ(ac.Decode(bits, &rs), 0);
            if ((rs & 15) == 0 && (rs >> 4) != 15) break;
            k += (rs & 15) ? (rs >> 4) + 1 : 16;
            ASSERT_EQ(bits.Bits(rs & 15, &skipped), 0);
        }
        const std::size_t length = bits.Position() - start;
        // A length has one byte in the index. A block longer than 255 bits is entered as 0, which
        // no real block can have, since it takes at least a DC code and something after it.
        EXPECT_EQ(index.bits[block], length > 255 ? 0u : length) << "block " << b;
    }
}

// Both pictures must have the same size, which the caller asserts first. Equal pictures give 99,
// as the formula would divide by zero.
double Psnr(const Bytes& a, const Bytes& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

TEST(SpmoPreviewSizeTest, HalvesWhileTheLongerSideKeepsTheTarget) {
    struct Case {
        CapsSize photo;
        int target;
        int s;
        CapsSize preview;
    };
    // The scale stops at 3: 9000 could be halved a fourth time to 562 and still exceed 320. The
    // side is compared before rounding: half of 1599 is 799.5, under 800, so that photo stays
    // whole although 799.5 would round up to 800. The resulting size is rounded up, 1001 x 801 to
    // 501 x 401.
    const Case cases[] = {
        {{1600, 1200}, 800, 1, {800, 600}}, {{640, 480}, 800, 0, {640, 480}},  {{2592, 1944}, 800, 1, {1296, 972}},
        {{2592, 1944}, 320, 3, {324, 243}}, {{9000, 9000}, 320, 3, {1125, 1125}}, {{800, 600}, 800, 0, {800, 600}},
        {{1599, 1200}, 800, 0, {1599, 1200}}, {{1001, 801}, 500, 1, {501, 401}},
    };
    for (const Case& c : cases) {
        CapsSize preview;
        EXPECT_EQ(caps_spmoPreviewSize(c.photo, {c.target, c.target}, &preview), c.s) << c.photo.width;
        EXPECT_EQ(preview.width, c.preview.width) << c.photo.width;
        EXPECT_EQ(preview.height, c.preview.height) << c.photo.width;
    }
}

// The segments change nothing of the photo, carry a preview that decodes at its size and looks
// like the photo, the checksum of the photo's first scan bytes, and an index from which the
// preview's scan can be resumed at any MCU.
TEST(SpmoWriterTest, TheSegmentsCarryAPreviewIndexAndChecksum) {
    // `scale` is the divisor for the reference decode, and has to agree with the preview size:
    // 1000 x 750 at a quarter is 250 x 188, rounded up from 187.5.
    struct Case {
        const char* name;
        JpegShape shape;
        int target;
        CapsSize preview;
        int scale;
    };
    JpegShape halved{1600, 1200};
    halved.app1 = Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
    JpegShape own{640, 480};
    own.jfif = false;
    JpegShape eighth{2592, 1944, 2, 1};  // 4:2:2, its chroma halved downwards for the preview
    JpegShape quarter{1000, 750};
    quarter.restartInterval = 7;
    const Case cases[] = {
        {"halved, after APP0 and APP1", halved, 800, {800, 600}, 2},
        {"its own size", own, 800, {640, 480}, 1},
        {"an eighth of a 4:2:2 photo", eighth, 320, {324, 243}, 8},
        {"a quarter, with restart markers", quarter, 240, {250, 188}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes photo = MakeJpeg(c.shape);
        Built built = BuildObject(photo, c.target);
        ASSERT_EQ(built.code, 0);
        const Inserted inserted = Insert(photo, built.object);
        ASSERT_EQ(inserted.code, 0);
        EXPECT_EQ(inserted.jpeg.size(), photo.size() + SegmentBytes(built.object.size()));
        // Decode stops on warnings and then gives an empty picture, so a non-empty one also shows
        // that the inserted segments did not upset TurboJPEG.
        const Picture before = Decode(photo), after = Decode(inserted.jpeg);
        ASSERT_FALSE(after.rgb.empty());
        EXPECT_EQ(after.rgb, before.rgb);

        const std::optional<Bytes> object = Extract(inserted.jpeg);
        ASSERT_TRUE(object);
        const Bytes& o = *object;
        EXPECT_EQ(std::string(o.begin(), o.begin() + 4), "SPMO");
        EXPECT_EQ(Be(&o[4], 4), 1u);
        // The 24 bytes before the preview's data are not counted, here or in the second size at
        // 20.
        EXPECT_EQ(Be(&o[8], 4), o.size() - 24);
        EXPECT_EQ(std::string(o.begin() + 12, o.begin() + 16), "SCX0");
        EXPECT_EQ(Be(&o[20], 4), o.size() - 24);
        EXPECT_EQ(Be(&o[24], 2), static_cast<std::uint32_t>(c.preview.width));
        EXPECT_EQ(Be(&o[26], 2), static_cast<std::uint32_t>(c.preview.height));
        // Width and height as one 32 bit number, reduced modulo 65521. For 800 x 600, 800 * 65536
        // leaves 800 * 15 = 12000, and with 600 added the field holds 12600.
        EXPECT_EQ(Be(&o[32], 2),
                  ((static_cast<std::uint64_t>(c.preview.width) << 16) | static_cast<std::uint32_t>(c.preview.height)) %
                      65521);
        EXPECT_EQ(o[34], 0x4B);
        EXPECT_EQ(o[35], 0);
        EXPECT_EQ(Be(&o[36], 3), 0x221111u);

        // zlib's Adler-32 of the first 1024 scan bytes of the photo as saved.
        const std::size_t scan = ScanStart(inserted.jpeg);
        // 1 is the value Adler-32 starts from. The scan's start is looked up in the new file
        // because the segments moved it; its bytes are the photo's own.
        EXPECT_EQ(Be(&o[28], 4), adler32(1, &inserted.jpeg[scan], 1024));

        const Bytes preview = RebuildPreview(o);
        const Picture small = Decode(preview);
        ASSERT_FALSE(small.rgb.empty());
        EXPECT_EQ(small.width, c.preview.width);
        EXPECT_EQ(small.height, c.preview.height);
        // TurboJPEG reduces the photo on its own, without the code under test. The preview has
        // been through a second lossy encoding, so the two are compared by their distance; 28 dB
        // is a typical error of about 10 levels out of 255.
        const Picture reference = Decode(photo, c.scale);
        ASSERT_EQ(reference.rgb.size(), small.rgb.size());
        EXPECT_GE(Psnr(small.rgb, reference.rgb), 28.0);

        const ScanOrder order = InScanOrder(ReadCoefficients(preview));
        const std::size_t scanBytes = Be(&o[39], 3);
        const Index index = ParseIndex(&o[42 + scanBytes], order.mcus, 6);
        ASSERT_GE(index.chunks.size(), 1u);
        // 607 is the length of header the index assumes in front of the scan. The object does not
        // carry that header, so a reader has to allow for it.
        EXPECT_EQ(index.chunks.front().offset, 607u);
        EXPECT_EQ(index.chunks.back().lastMcu, order.mcus - 1);
        // The parts fill the object with nothing left over: scan, count, chunk records, then 2
        // bytes per MCU and 2 bytes for each of its 6 blocks. At 800 x 600 there are 50 x 38 =
        // 1900 MCUs, which take 26600 bytes beside the records.
        EXPECT_EQ(o.size(), 42 + scanBytes + 4 + 24 * index.chunks.size() + 2 * order.mcus + 12 * order.mcus);
        for (std::size_t k = 0; k < order.dc.size(); ++k) {
            // A dequantised DC is 8 times the block's mean less 128, so adding 1024 gives 8 times
            // the mean, from 0 to 2047. The shift by 3 makes it a byte: a DC of 0 becomes 1024 and
            // then 128.
            const int level = std::clamp(order.dc[k] * order.quant[k] + 1024, 0, 2047);
            ASSERT_EQ(index.levels[k], level >> 3) << "block " << k;
        }
        for (std::size_t i = 1; i < index.chunks.size(); ++i) {
            EXPECT_EQ(index.chunks[i].firstMcu, index.chunks[i - 1].lastMcu + 1);
            // MCUs need not start on a byte boundary, so a chunk may begin in the byte in which
            // the one before it ends; hence the - 1.
            EXPECT_GE(index.chunks[i].offset, index.chunks[i - 1].offset + index.chunks[i - 1].length - 1);
            ExpectResumesAt(preview, 607, index, order, index.chunks[i].firstMcu);
        }
        // The loop above resumes at chunk starts, where it runs at all. These MCUs also need the
        // bit offset within a chunk, up to the last one.
        for (const std::size_t m : {std::size_t{1}, order.mcus / 2, order.mcus - 1}) {
            ExpectResumesAt(preview, 607, index, order, m);
        }
    }
}

// The preview's pixels in the plain form: the photo decoded at the preview's scale into whole
// planes, the chroma brought to half the luma's size (pairs averaged where the decode gave
// more), every plane padded by its last column and row, encoded in bands as they come.
Bytes PlainPreviewScan(const Bytes& photo, int target) {
    caps::ScaledDecoder decoder;
    caps::JpegHeader header;
    EXPECT_EQ(decoder.Feed(photo.data(), photo.size()), 0);
    EXPECT_EQ(decoder.ReadHeader(&header), 0);
    CapsSize preview;
    // The size function returns the number of halvings, the decoder wants the divisor: 3 becomes
    // 8.
    const int scale = 1 << caps_spmoPreviewSize({header.width, header.height}, {target, target}, &preview);
    EXPECT_EQ(decoder.Start(scale), 0);
    const int w = preview.width, h = preview.height;
    std::vector<Bytes> planes(3);
    std::vector<int> widths(3);
    for (int c = 0; c < 3; ++c) widths[c] = decoder.PlaneWidth(c);
    while (!decoder.Done()) {
        EXPECT_EQ(decoder.ReadMcuRow(), 0);
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < decoder.PlaneRows(c); ++r) {
                planes[c].insert(planes[c].end(), decoder.Row(c, r), decoder.Row(c, r) + widths[c]);
            }
        }
    }
    // 2 means the decoder gave chroma at half the luma's size in that direction, 1 at the full
    // size. The chroma of a 4:2:2 photo has half the width but the full height, so the two
    // directions are settled apart.
    const int across = std::max(1, widths[0] / widths[1]);
    const int down = std::max(1, decoder.PlaneRows(0) / decoder.PlaneRows(1));
    // The samples that belong to the picture; what the decoder gives beyond them is not used. A
    // width of 17 has 9 true chroma samples at half size.
    const int valid = across == 2 ? (w + 1) / 2 : w;
    const int decodedRows = down == 2 ? (h + 1) / 2 : h;
    // Rounded up to whole MCUs: 17 x 9 becomes 32 luma samples across, 16 chroma samples and one
    // band.
    const int yWidth = (w + 15) / 16 * 16, cWidth = yWidth / 2, bands = (h + 15) / 16;
    // Clamping the row and column repeats the picture's last ones as padding, so the encoder sees
    // no samples from outside the picture.
    const auto y = [&](int row, int x) { return planes[0][static_cast<std::size_t>(std::min(row, h - 1)) * widths[0] + std::min(x, w - 1)]; };
    // Chroma row `row` of the decode, across to the band's width.
    const auto across2 = [&](int c, int row, int i) {
        const std::uint8_t* p = &planes[c][static_cast<std::size_t>(row) * widths[c]];
        if (across == 2) return static_cast<int>(p[std::min(i, valid - 1)]);
        // Averages a pair, halves rounded up. With an odd width the last pair lacks its second
        // sample: at 17, i = 8 takes column 16 twice and gets it back unchanged.
        return (p[std::min(2 * i, valid - 1)] + p[std::min(2 * i + 1, valid - 1)] + 1) / 2;
    };
    const int chromaRows = (h + 1) / 2;
    // The sideways average is rounded before the one downwards, and the bytes depend on it. The
    // pairs 0, 1 and 0, 0 give 1 and 0 and then 1, while the four averaged at once and rounded
    // would give 0. A last row without a partner, such as row 4 at a height of 9, is taken as it
    // is.
    const auto chroma = [&](int c, int row, int i) {
        row = std::min(row, chromaRows - 1);
        if (down == 2) return across2(c, row, i);
        if (2 * row + 1 >= decodedRows) return across2(c, 2 * row, i);
        return (across2(c, 2 * row, i) + across2(c, 2 * row + 1, i) + 1) / 2;
    };
    caps::BaselineEncoder encoder;
    EXPECT_EQ(encoder.Start(w, h, 75), 0);
    // The rows of one band: 0 to 15 are luma, 16 to 23 Cb and 24 to 31 Cr. The encoder gets
    // pointers into them, and they are filled anew for the next band.
    std::vector<Bytes> rows(32);
    for (int band = 0; band < bands; ++band) {
        const std::uint8_t* yr[16];
        const std::uint8_t* cr[2][8];
        for (int r = 0; r < 16; ++r) {
            rows[r].resize(static_cast<std::size_t>(yWidth));
            for (int x = 0; x < yWidth; ++x) rows[r][x] = y(band * 16 + r, x);
            yr[r] = rows[r].data();
        }
        for (int c = 1; c < 3; ++c) {
            for (int r = 0; r < 8; ++r) {
                Bytes& row = rows[16 + (c - 1) * 8 + r];
                row.resize(static_cast<std::size_t>(cWidth));
                for (int i = 0; i < cWidth; ++i) row[i] = static_cast<std::uint8_t>(chroma(c, band * 8 + r, i));
                cr[c - 1][r] = row.data();
            }
        }
        EXPECT_EQ(encoder.WriteBand(yr, cr[0], cr[1]), 0);
    }
    Bytes jpeg;
    EXPECT_EQ(encoder.Finish(&jpeg), 0);
    // What remains between the header and the 2 byte EOI is the bare scan, which is what the
    // object stores.
    return Bytes(jpeg.begin() + kSpmoPreviewHeaderBytes, jpeg.end() - 2);
}

// Odd sizes, a row or a column, each sampling and scale: the builder's bands are the plain
// form's.
TEST(SpmoWriterTest, ThePreviewIsThePhotoReducedAndPadded) {
    // Noise makes neighbouring samples differ, so a row or column taken one off changes the scan;
    // a smooth picture could hide it. The products are unsigned and wrap.
    const auto noisy = [](int x, int y, std::uint8_t* ycc) {
        const unsigned hash = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u;
        ycc[0] = static_cast<std::uint8_t>(hash >> 7);
        ycc[1] = static_cast<std::uint8_t>(x * 5 + (hash >> 13));
        ycc[2] = static_cast<std::uint8_t>(y * 3 + (hash >> 17));
    };
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1, 1}, Size{17, 9}, Size{1, 40}, Size{40, 1}, Size{33, 31}, Size{255, 17}, Size{130, 66}}) {
        for (const int lumaV : {2, 1}) {
            JpegShape shape{size.width, size.height, 2, lumaV};
            shape.pixel = noisy;
            const Bytes photo = MakeJpeg(shape);
            // For 17 x 9 these targets reach each scale: 1 gives an eighth, 3 a quarter, 5 a half,
            // and 9 and 100000 the full size.
            for (const int target : {1, 3, 5, 9, 100000}) {
                SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " 2x" << lumaV << " target "
                                                << target);
                const Built built = BuildObject(photo, target);
                ASSERT_EQ(built.code, 0);
                const Bytes expected = PlainPreviewScan(photo, target);
                const std::size_t scan = Be(&built.object[39], 3);
                // The lengths are asserted first, so that the comparison below runs over two scans
                // of the same length.
                ASSERT_EQ(scan, expected.size());
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), built.object.begin() + 42));
            }
        }
    }
}

// The photo fed in small parts gives the object it gives in one call.
TEST(SpmoWriterTest, ThePhotoMayComeInParts) {
    JpegShape shape{1600, 1200};
    shape.app1 = Bytes(3000, 0x55);  // a segment longer than the parts
    const Bytes photo = MakeJpeg(shape);
    const Built whole = BuildObject(photo, 800);
    ASSERT_EQ(whole.code, 0);
    // Parts of one byte split each marker, length field and Huffman code that takes more than a
    // byte. The APP1 segment spans several parts of 1000.
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{4093}, std::size_t{1}}) {
        const Built parts = BuildObject(photo, 800, piece);
        EXPECT_EQ(parts.code, 0) << piece;
        EXPECT_EQ(parts.object, whole.object) << piece;
    }
}

// The reduced inverse DCT keeps its sum within 0..2047: a DC quantiser that overshoots black and
// white would otherwise wrap them round.
TEST(SpmoWriterTest, TheReducedDecodeClampsBlackAndWhite) {
    for (const int value : {0, 255}) {
        SCOPED_TRACE(value);
        JpegShape shape{2048, 1536};
        // Black has a DC of -1024, which 150 rounds to -7, or -1050 once dequantised; with 1024
        // added that is -26. White's 1016 becomes 7, or 1050, and the sum 2074 is above 2047. So
        // both ends leave the range.
        shape.dcQuant = 150;
        shape.pixel = [value](int, int, std::uint8_t* ycc) {
            ycc[0] = static_cast<std::uint8_t>(value);
            ycc[1] = ycc[2] = 128;
        };
        Built built = BuildObject(MakeJpeg(shape), 256);
        ASSERT_EQ(built.code, 0);
        const Picture preview = Decode(RebuildPreview(built.object));
        ASSERT_EQ(preview.width, 256);
        // With both chroma values at 128, R, G and B equal the luma, so the three can be checked
        // against one value. A wrapped block would be off by far more than 3.
        for (const std::uint8_t v : preview.rgb) ASSERT_NEAR(v, value, 3);
    }
}

// Where the segments go: after the leading APPn segments other than APP4; older SPMO segments,
// all of an object's, are replaced.
TEST(SpmoWriterTest, SegmentsGoAfterTheLeadingApplicationSegments) {
    struct Case {
        const char* name;
        bool jfif;
        bool app1;
        std::vector<std::uint8_t> before;  // the markers before the segments
    };
    const Case cases[] = {
        {"DQT first", false, false, {}},
        {"APP0 and APP1", true, true, {0xE0, 0xE1}},
        {"APP0", true, false, {0xE0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegShape shape{320, 240};
        shape.jfif = c.jfif;
        if (c.app1) shape.app1 = Bytes{'E', 'x', 'i', 'f', 0, 0};
        const Bytes photo = MakeJpeg(shape);
        Built built = BuildObject(photo, 800);
        ASSERT_EQ(built.code, 0);
        const Inserted inserted = Insert(photo, built.object);
        ASSERT_EQ(inserted.code, 0);
        const std::vector<Segment> segments = Segments(inserted.jpeg);
        ASSERT_GT(segments.size(), c.before.size());
        for (std::size_t i = 0; i < c.before.size(); ++i) EXPECT_EQ(segments[i].marker, c.before[i]);
        EXPECT_EQ(segments[c.before.size()].marker, 0xE4);
        // With nothing before it the segment follows the 2 bytes of SOI; otherwise it starts where
        // the last of the leading segments ends.
        EXPECT_EQ(segments[c.before.size()].offset, c.before.empty() ? 2u : segments[c.before.size() - 1].offset +
                                                                                 2 + segments[c.before.size() - 1].length);

        // Inserted again into the result: the older segments go, the checksum set the first
        // time stays, the file is as long as after the first insertion.
        const Bytes checksummed = *Extract(inserted.jpeg);
        Bytes again = checksummed;
        const Inserted twice = Insert(inserted.jpeg, again);
        ASSERT_EQ(twice.code, 0);
        EXPECT_EQ(twice.jpeg, inserted.jpeg);
    }
}

// An object of exactly 65517 bytes takes two segments, the second carrying nothing; inserting
// it into another photo keeps the checksum it already has, and a second insertion replaces
// both of its segments.
TEST(SpmoWriterTest, AnObjectOfExactlyOneChunkTakesTwoSegments) {
    // Made by hand, because only the header fields are looked at on insertion and the size has to
    // be exact. Both size fields are 65517 - 24 = 65493, or 0xFFD5, with the upper two bytes zero.
    Bytes object(65517, 0x5A);
    std::memcpy(object.data(), "SPMO\0\0\0\1", 8);
    std::memcpy(object.data() + 12, "SCX0\0\0\0\0", 8);
    for (const int at : {8, 20}) {
        object[at] = 0;
        object[at + 1] = 0;
        object[at + 2] = static_cast<std::uint8_t>((65517 - 24) >> 8);
        object[at + 3] = static_cast<std::uint8_t>((65517 - 24) & 0xFF);
    }
    // A checksum that is not zero counts as already set, so the insertion must not replace it with
    // this photo's.
    std::memcpy(object.data() + 28, "\x12\x34\x56\x78", 4);
    const Bytes photo = MakeJpeg({320, 240});
    const Inserted once = Insert(photo, object);
    ASSERT_EQ(once.code, 0);
    std::vector<Segment> segments;
    const std::optional<Bytes> back = Extract(once.jpeg, &segments);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, object);
    EXPECT_EQ(Be(&(*back)[28], 4), 0x12345678u);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].length, 65517u + 18);
    EXPECT_EQ(segments[1].length, 18u);
    EXPECT_EQ(once.jpeg.size(), photo.size() + 65517 + 40);
    // The input now has both old segments in it. If only the first were removed, the empty second
    // one would stay and the file would grow by 20 bytes.
    const Inserted twice = Insert(once.jpeg, object);
    ASSERT_EQ(twice.code, 0);
    EXPECT_EQ(twice.jpeg, once.jpeg);
}

// Every code of the builder and the insertion, and the buffer as it was after each refusal.
TEST(SpmoWriterTest, EveryResultCode) {
    const Bytes photo = MakeJpeg({640, 480});
    Built good = BuildObject(photo, 320);
    ASSERT_EQ(good.code, 0);

    struct BuildCase {
        const char* name;
        Bytes jpeg;
        int target;
        int code;
    };
    Bytes noSoi = photo;
    noSoi[1] = 0xD9;
    Bytes eoiFirst = {0xFF, 0xD8, 0xFF, 0xD9, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes garbage = photo;
    garbage[2] = 0x12;  // where APP0's marker belongs
    Bytes corrupt = photo;
    const std::size_t scan = ScanStart(photo);
    // The damage starts 200 bytes into the scan, so the headers and the first MCUs are read
    // without trouble.
    for (std::size_t i = scan + 200; i < scan + 260; ++i) corrupt[i] = 0xFF;  // codes no table has
    JpegShape progressive{640, 480};
    progressive.progressive = true;
    JpegShape full{640, 480, 1, 1};
    JpegShape grey{640, 480};
    grey.components = 1;
    const BuildCase builds[] = {
        {"no SOI", noSoi, 320, 11},
        {"EOI before the scan", eoiFirst, 320, 11},
        {"no marker where one belongs", garbage, 320, 11},
        {"a corrupt scan", corrupt, 320, 11},
        {"progressive", MakeJpeg(progressive), 320, 19},
        {"4:4:4", MakeJpeg(full), 320, 19},
        {"grey", MakeJpeg(grey), 320, 19},
        {"a target of 0", photo, 0, 12},
    };
    for (const BuildCase& c : builds) EXPECT_EQ(BuildObject(c.jpeg, c.target).code, c.code) << c.name;

    SpmoBuilder* builder = nullptr;
    EXPECT_EQ(caps_createSpmoBegin(nullptr, {320, 320}), 12);
    ASSERT_EQ(caps_createSpmoBegin(&builder, {320, 320}), 0);
    // The refused calls leave the builder usable: the 100 bytes given after them are accepted.
    EXPECT_EQ(caps_createSpmoIterate(builder, {0, photo.data()}), 12);
    EXPECT_EQ(caps_createSpmoIterate(builder, {10, nullptr}), 12);
    EXPECT_EQ(caps_createSpmoIterate(nullptr, {10, photo.data()}), 12);
    // Only part of the headers: more is awaited, but none comes.
    EXPECT_EQ(caps_createSpmoIterate(builder, {100, photo.data()}), 0);
    // Deliberately not null, so the check after the end call shows that a failure sets the pointer
    // to null. It is not dereferenced.
    SpmoObject* object = reinterpret_cast<SpmoObject*>(&builder);
    EXPECT_EQ(caps_createSpmoEnd(builder, &object), 17);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(caps_createSpmoEnd(nullptr, &object), 12);

    // No memory for the builder's copy of the photo.
    ASSERT_EQ(caps_createSpmoBegin(&builder, {320, 320}), 0);
    // The limit is lifted before the result is checked, since the test framework allocates memory
    // itself.
    largest_new::FailAbove(photo.size() / 2);
    const int starved = caps_createSpmoIterate(builder, {static_cast<ce::DWORD>(photo.size()), photo.data()});
    largest_new::FailAbove(0);
    EXPECT_EQ(starved, 1);
    // The failure stays with the builder: the end call reports it again and not 17 for an
    // unfinished photo.
    EXPECT_EQ(caps_createSpmoEnd(builder, &object), 1);

    struct InsertCase {
        const char* name;
        Bytes jpeg;
        std::function<void(Bytes&)> spoil;  // of the object
        long spare;
        int code;
    };
    Bytes noFf = photo;
    noFf[2] = 0x00;
    Bytes eoiAtStart = {0xFF, 0xD8, 0xFF, 0xD9};
    eoiAtStart.resize(photo.size(), 0);
    Bytes strayByte = photo;
    const std::size_t afterApp0 = Segments(photo)[1].offset;
    strayByte[afterApp0] = 0x00;
    // Setting byte 28 gives the object a checksum, so the photo's scan is not needed for one and
    // the walk to the insertion point is what fails. The case without photo headers leaves the
    // checksum at 0 and fails earlier.
    const InsertCase inserts[] = {
        {"one byte short", photo, nullptr, -1, 18},
        {"not an SPMO object", photo, [](Bytes& o) { o[0] = 'X'; }, 0, 8},
        {"no entries", photo, [](Bytes& o) { o[7] = 0; }, 0, 8},
        {"no SCX0 entry", photo, [](Bytes& o) { o[15] = '1'; }, 0, 8},
        {"no photo headers for the checksum", noFf, nullptr, 0, 11},
        {"EOI before the insertion point", eoiAtStart, [](Bytes& o) { o[28] = 1; }, 0, 11},
        {"a stray byte where a marker belongs", strayByte, [](Bytes& o) { o[28] = 1; }, 0, 11},
        {"room to spare", photo, nullptr, 100, 0},
    };
    for (const InsertCase& c : inserts) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that neither the spoiling nor a checksum written by an
        // insertion reaches the next one.
        Bytes o = good.object;
        if (c.spoil) c.spoil(o);
        const Inserted result = Insert(c.jpeg, o, c.spare);
        EXPECT_EQ(result.code, c.code);
        if (c.code) {
            // The buffer is as it was: the photo, then what lay behind it.
            EXPECT_TRUE(std::equal(c.jpeg.begin(), c.jpeg.end(), result.jpeg.begin()));
        }
    }
    ce::DWORD length = 5;
    Bytes buffer = photo;
    // `length` starts at 5 so that the check below can tell that a refusal sets it to 0.
    EXPECT_EQ(caps_insertSpmoIntoJpeg({static_cast<ce::DWORD>(buffer.size()), buffer.data()}, nullptr, 0, &length), 12);
    EXPECT_EQ(length, 0u);
    // A length of 0 is found by the EOI.
    Bytes o = good.object;
    // The buffer goes on with zeros behind the photo, so its capacity does not give the photo's
    // length away.
    const Inserted byEnd = Insert(photo, o, 0, 0);
    EXPECT_EQ(byEnd.code, 0);
    EXPECT_EQ(byEnd.jpeg.size(), photo.size() + SegmentBytes(o.size()));
}

TEST(SpmoIndexTest, FindJpegEndFollowsTheMarkers) {
    const Bytes photo = MakeJpeg({64, 48});
    Bytes trailing = photo;
    // A second EOI after the stray bytes: the search has to stop at the first and not look from
    // the back.
    trailing.insert(trailing.end(), {1, 2, 3, 0xFF, 0xD9});
    Bytes noEoi(photo.begin(), photo.end() - 2);
    // SOI and APP0 take 20 bytes, so 30 falls inside the quantiser segment that follows.
    Bytes cutInHeaders(photo.begin(), photo.begin() + 30);
    struct Case {
        const char* name;
        Bytes jpeg;
        int code;
        std::size_t end;
    };
    // In the last case the extra 0xFF bytes are fill before the marker, and the end is counted
    // past the EOI, at 6. `end` starts at 99, so the failing cases also show that it is set to 0.
    const Case cases[] = {
        {"bytes after the EOI", trailing, 0, photo.size()},
        {"under 10 bytes", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, 11, 0},
        {"no SOI", Bytes(20, 0), 100, 0},
        {"no EOI after the scan", noEoi, 104, 0},
        {"cut in the headers", cutInHeaders, 105, 0},
        {"EOI before any scan", Bytes{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD9, 0, 0, 0, 0}, 0, 6},
    };
    for (const Case& c : cases) {
        std::size_t end = 99;
        EXPECT_EQ(caps_findJpegEnd(c.jpeg.data(), c.jpeg.size(), &end), c.code) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
    }
}

TEST(SpmoIndexTest, AGreyPreviewHasOneChunkAndMidLevels) {
    JpegShape shape{64, 48};
    shape.quality = 75;
    shape.pixel = [](int, int, std::uint8_t* ycc) { ycc[0] = ycc[1] = ycc[2] = 128; };
    const Bytes preview = MakeJpeg(shape);
    SpmoIndex index;
    ASSERT_EQ(caps_indexBuild(&index, preview.data(), preview.size()), 0);
    ASSERT_EQ(index.chunks.size(), 1u);
    const SpmoIndexChunk& chunk = index.chunks[0];
    // Here the index is built over a complete JPEG, so the offset is where this file's scan really
    // starts and not 607.
    EXPECT_EQ(chunk.offset, ScanStart(preview));
    EXPECT_EQ(chunk.firstMcu, 0u);
    // 64 x 48 is 4 x 3 MCUs, so the last is 11.
    EXPECT_EQ(chunk.lastMcu, 4u * 3 - 1);
    EXPECT_EQ(chunk.length, preview.size() - 2 - ScanStart(preview));
    for (const std::int16_t level : index.dcLevels) ASSERT_EQ(level, 1024);
    std::vector<std::uint8_t> block;
    ASSERT_EQ(caps_indexSerialise(&index, &block), 0);
    ASSERT_EQ(block.size(), 4 + 24 + 2 * 12 + 2 * 12 * 6u);
    // The levels come after the count, one chunk record and 12 offsets of 2 bytes, at 52. There
    // are 72, six for each MCU.
    for (std::size_t k = 0; k < 72; ++k) ASSERT_EQ(block[4 + 24 + 24 + k], 128) << k;
}

// The walk's other codes: 19 for what is not a baseline JPEG, 1 without memory for its arrays,
// its component tables or the headers.
TEST(SpmoIndexTest, TheWalksFailures) {
    JpegShape progressive{200, 120};
    progressive.progressive = true;
    JpegShape grey{640, 480};
    grey.pixel = [](int, int, std::uint8_t* ycc) { ycc[0] = ycc[1] = ycc[2] = 90; };
    const Bytes flat = MakeJpeg(grey);
    ASSERT_LT(flat.size(), 10000u);  // its 1200 MCUs' 7200 levels take 14400 bytes
    // The three components' tables come before the arrays, and are larger than the headers.
    const std::size_t kComponentTables = 3 * sizeof(SpmoIndex::Component);
    ASSERT_LT(flat.size(), kComponentTables);
    struct Case {
        const char* name;
        Bytes jpeg;
        std::size_t failAbove;
        int code;
    };
    // A limit of 0 means none. The other limits lie just under the allocation that is to fail, or
    // between the flat JPEG's size and the 14400 bytes of levels; 20000 lets these through. The
    // two ASSERTs above guard the sizes this relies on.
    const Case cases[] = {
        {"not a JPEG", Bytes(64, 0x11), 0, 19},
        {"progressive", MakeJpeg(progressive), 0, 19},
        {"no memory for the levels", flat, 10000, 1},
        {"no memory for the headers", flat, flat.size() - 1, 1},
        {"no memory for the component tables", flat, kComponentTables - 1, 1},
        {"memory enough", flat, 20000, 0},
    };
    for (const Case& c : cases) {
        SpmoIndex index;
        largest_new::FailAbove(c.failAbove);
        const int code = caps_indexBuild(&index, c.jpeg.data(), c.jpeg.size());
        largest_new::FailAbove(0);
        EXPECT_EQ(code, c.code) << c.name;
    }
}

// Restart markers are passed over and the predictors start again from 0 after each.
TEST(SpmoIndexTest, RestartMarkersResetThePredictors) {
    // 200 x 120 has 13 x 8 = 104 MCUs. With 1, each MCU starts from predictor 0; with 3 and 7 the
    // restarts fall within rows too, and the last interval is shorter, 6 MCUs for 7.
    for (const int interval : {1, 3, 7}) {
        SCOPED_TRACE(interval);
        JpegShape shape{200, 120};
        shape.quality = 75;
        shape.restartInterval = interval;
        const Bytes jpeg = MakeJpeg(shape);
        SpmoIndex index;
        ASSERT_EQ(caps_indexBuild(&index, jpeg.data(), jpeg.size()), 0);
        const ScanOrder order = InScanOrder(ReadCoefficients(jpeg));
        ASSERT_EQ(index.dcLevels.size(), order.dc.size());
        for (std::size_t k = 0; k < order.dc.size(); ++k) {
            // libjpeg's values are absolute, with the predictors already added. A predictor
            // carried over a restart would shift the blocks after it.
            ASSERT_EQ(index.dcLevels[k], std::clamp(order.dc[k] * order.quant[k] + 1024, 0, 2047)) << k;
        }
        EXPECT_EQ(index.chunks.back().lastMcu, order.mcus - 1);
    }
}

// A scan cut in the middle: 105; the MCU where the data ended is marked at its first block, and
// the blocks never reached show 0xEF.
TEST(SpmoIndexTest, AScanThatEndsEarly) {
    JpegShape shape{256, 256};
    shape.quality = 75;
    const Bytes whole = MakeJpeg(shape);
    const std::size_t scan = ScanStart(whole);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(scan + (whole.size() - scan) / 2));
    SpmoIndex index;
    // The walk fails but leaves an index that can still be written out, with what was read up to
    // the cut.
    ASSERT_EQ(caps_indexBuild(&index, cut.data(), cut.size()), 105);
    std::vector<std::uint8_t> block;
    ASSERT_EQ(caps_indexSerialise(&index, &block), 0);
    const std::size_t mcus = 16 * 16, n = index.chunks.size();
    const std::uint8_t* levels = block.data() + 4 + 24 * n + 2 * mcus;
    // Counts the blocks before the first 0xEF. That is level 239, which the smooth picture does
    // not reach, as its luma ends at 219, so a real block is not taken for a mark.
    std::size_t reached = 0;
    while (reached < mcus * 6 && levels[reached] != 0xEF) ++reached;
    // The mark sits on the first block of the MCU that was cut, so the count is a multiple of 6.
    // Half of the scan's bytes need not be half of the MCUs, hence the wide limits of 384 and 1152
    // out of 1536 blocks.
    EXPECT_EQ(reached % 6, 0u);
    EXPECT_GT(reached, mcus * 6 / 4);
    EXPECT_LT(reached, mcus * 6 * 3 / 4);
    // Starts one MCU further on, because the other five blocks of the cut MCU may hold levels read
    // before the data ended.
    for (std::size_t k = reached + 6; k < mcus * 6; ++k) ASSERT_EQ(levels[k], 0xEF) << k;
}

}  // namespace
