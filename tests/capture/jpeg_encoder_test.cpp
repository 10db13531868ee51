/*
 * Tests the JPEG encoder class and the two formats built on its stream, the photo file with its
 * EXIF segment and the motion-JPEG frame. A frame takes a fixed order of calls: open the library,
 * set up the parameters, give the source, then fetch chunks while the result is -9. EncodeByChunks
 * does the last two and yields the reference stream that other chunk sizes and the photo file are
 * compared with. Refusals are checked by their result codes and, for many, by the line they leave
 * in the debug log.
 */
#include "capture/visualon_jpeg_encoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/jpeg_photo_file.h"
#include "tests/capture/jpeg_test_frames.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::BYTE;
using ce::DWORD;

// A record that passes the set-up for supported type and quality codes. The braces zero the
// remaining fields, so no thumbnail is asked for; the one test that wants one sets those fields
// itself.
DSVISUALONPARAMETER Record(DWORD w, DWORD h, DWORD type, DWORD quality) {
    DSVISUALONPARAMETER p{};
    p.dwSize = sizeof(p);
    p.dwWidth = w;
    p.dwHeight = h;
    p.dwSrcBufType = type;
    p.dwQuality = quality;
    p.dwReserved = 1;
    return p;
}

class JpegEncoderTest : public ce::test::DeviceTest {
protected:
    // Matches the start of an entry, so a test can leave off the line end or a number it does not
    // care about.
    bool Logged(const std::string& line) const {
        auto entries = DebugEntries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const std::string& e) { return e.rfind(line, 0) == 0; });
    }
    // The whole stream of one frame, through chunks of the given size.
    std::vector<BYTE> EncodeByChunks(CVisualOnJpegEncoder& enc, const std::vector<BYTE>& frame, DWORD chunk) {
        std::vector<BYTE> stream, buffer(chunk);
        EXPECT_EQ(enc.fnSetSourceBuf(frame.data(), static_cast<DWORD>(frame.size())), 0);
        // The bound keeps an encoder that never stops returning -9 from hanging the test. With
        // chunks of one byte it also limits the stream to 100000 bytes.
        for (int calls = 0; calls < 100000; ++calls) {
            // The length is the room on the way in and the bytes written on the way out, so it has
            // to be set again for each chunk.
            DWORD length = chunk;
            int result = enc.EncodeFrameByChunk(buffer.data(), &length);
            EXPECT_TRUE(result == 0 || result == -9) << result;
            // The bytes are taken before the result is looked at, because the last chunk comes
            // with result 0 and is usually only partly full.
            stream.insert(stream.end(), buffer.begin(), buffer.begin() + length);
            if (result != -9) break;
        }
        return stream;
    }
};

TEST_F(JpegEncoderTest, SetUpChecksTheRecordInOrder) {
    struct Case {
        DWORD size, w, h, type, quality;
        int result;
        const char* line;
        DWORD storedType, storedQuality;
    };
    // The fields are stored before the checks, so even a record of the wrong size leaves its
    // width, height, type and quality behind. Bit 3 of the type is dropped: 9 becomes 1 and
    // passes, 8 becomes 0 and is refused. An accepted quality code is replaced by its percentage,
    // 8 by 50 and 64 by 90. A refused type leaves the code 8 as it was, so the quality is
    // translated after the type check.
    const Case cases[] = {
        {44, 64, 48, 1, 8, 0, "[Camera] Required size is ", 1, 50},
        {40, 64, 48, 2, 16, -15, "[Camera] SetupEncodeParameters(), It is not DSVISUALONPARAMETER.", 2, 16},
        {44, 0, 48, 1, 8, -13, "[Camera] SetupEncodeParameters(), m_nWidth or m_nHeight is 0.", 1, 8},
        {44, 64, 0, 1, 8, -13, "[Camera] SetupEncodeParameters(), m_nWidth or m_nHeight is 0.", 1, 8},
        {44, 64, 48, 9, 8, 0, "[Camera] Required size is ", 1, 50},
        {44, 64, 48, 8, 8, -11, "[Camera] SetupEncodeParameters(), m_nSrcBufType is not supported.0", 0, 8},
        {44, 64, 48, 0, 8, -11, "[Camera] SetupEncodeParameters(), m_nSrcBufType is not supported.0", 0, 8},
        {44, 64, 48, 3, 8, -11, "[Camera] SetupEncodeParameters(), m_nSrcBufType is not supported.3", 3, 8},
        {44, 64, 48, 1, 3, -14, "[Camera] SetupEncodeParameters(), m_nQuality is not supported.3", 1, 3},
        {44, 64, 48, 1, 0, -14, "[Camera] SetupEncodeParameters(), m_nQuality is not supported.0", 1, 0},
        {44, 64, 48, 1, 0x88, 0, "[Camera] m_nQuality = 50", 1, 50},
        {44, 64, 48, 128, 1, 0, "[Camera] m_nQuality = 20", 128, 20},
        {44, 64, 48, 1, 64, 0, "[Camera] m_nQuality = 90", 1, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " type " << c.type << " quality " << c.quality);
        CVisualOnJpegEncoder enc;
        ASSERT_EQ(enc.fnEncodeBegin(), 0);
        DSVISUALONPARAMETER p = Record(c.w, c.h, c.type, c.quality);
        // Set after Record, which fills in the true size.
        p.dwSize = c.size;
        DWORD required = 0;
        CJpegEncoderBase& base = enc;  // through the slots
        EXPECT_EQ(base.SetupEncodeParameters(&p, &required), c.result);
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(enc.m_nWidth, c.w);
        EXPECT_EQ(enc.m_nHeight, c.h);
        EXPECT_EQ(enc.m_nSrcBufType, c.storedType);
        EXPECT_EQ(enc.m_nQuality, c.storedQuality);
        EXPECT_EQ(enc.m_nIsSetupOK, c.result == 0 ? 1u : 0u);
        // The required size is written only by a set-up that succeeds; otherwise the 0 from above
        // stays.
        EXPECT_EQ(required != 0, c.result == 0);
        EXPECT_EQ(base.GetState(), 0u);
    }
}

TEST_F(JpegEncoderTest, SetUpWithoutLibraryHandleAndTheLinesOfAGoodSetUp) {
    CVisualOnJpegEncoder closed;
    DSVISUALONPARAMETER p = Record(64, 48, 1, 8);
    // Without fnEncodeBegin there is no library handle, and a sound record is still refused.
    EXPECT_EQ(closed.SetupEncodeParameters(&p, nullptr), -1);
    EXPECT_TRUE(Logged("[Camera] SetupEncodeParameters(), m_hVOCodec is NULL."));

    CVisualOnJpegEncoder enc;
    ASSERT_EQ(enc.fnEncodeBegin(), 0);
    VO_HANDLE handle = enc.m_hVOCodec;
    // A second begin succeeds and keeps the handle it finds instead of opening another.
    EXPECT_EQ(enc.fnEncodeBegin(), 0);
    EXPECT_EQ(enc.m_hVOCodec, handle);
    DWORD required = 0;
    ASSERT_EQ(enc.SetupEncodeParameters(&p, &required), 0);
    EXPECT_EQ(required, enc.m_nRequiredSize);
    std::vector<std::string> lines;
    // The refusal logged by the closed encoder begins with the method's name, so these prefixes
    // leave it out and only the good set-up's lines are gathered.
    for (const std::string& e : DebugEntries())
        if (e.rfind("[Camera] m_n", 0) == 0 || e.rfind("[Camera] Required", 0) == 0) lines.push_back(e);
    const std::vector<std::string> expected = {"[Camera] m_nWidth = 64\r\n", "[Camera] m_nHeight = 48\r\n",
                                               "[Camera] m_nQuality = 50\r\n",
                                               "[Camera] Required size is " + std::to_string(required) + ".\r\n"};
    EXPECT_EQ(lines, expected);
}

TEST_F(JpegEncoderTest, TheRecordIsReadAtItsOffsets) {
    // Little-endian words as another component would lay them out.
    const DWORD words[11] = {44, 40, 24, 0x88, 0x20, 1, 0, 0, 0, 0, 0};
    BYTE raw[44];
    // Shifting writes the low byte first whatever the host's own byte order is, so the bytes are
    // the layout itself and not a copy of a struct.
    for (int i = 0; i < 11; ++i)
        for (int b = 0; b < 4; ++b) raw[i * 4 + b] = static_cast<BYTE>(words[i] >> (8 * b));
    DSVISUALONPARAMETER p;
    std::memcpy(&p, raw, sizeof(p));
    CVisualOnJpegEncoder enc;
    ASSERT_EQ(enc.fnEncodeBegin(), 0);
    ASSERT_EQ(enc.SetupEncodeParameters(&p, nullptr), 0);
    EXPECT_EQ(enc.m_nWidth, 40u);
    EXPECT_EQ(enc.m_nHeight, 24u);
    // 0x88 is 128 + 8, and without the 8 it is a supported type.
    EXPECT_EQ(enc.m_nSrcBufType, 128u);  // bit 3 dropped
    EXPECT_EQ(enc.m_nQuality, 80u);
}

TEST_F(JpegEncoderTest, SourceBufferNeedsTheWholePictureOfItsType) {
    struct Case {
        DWORD type;
        DWORD w, h;
        DWORD needed;
    };
    const Case cases[] = {
        {1, 64, 48, 64 * 48 * 3 / 2}, {2, 64, 48, 2 * 64 * 48},  {4, 64, 48, 3 * 64 * 48},
        {16, 64, 48, 3 * 64 * 48},    {32, 64, 48, 3 * 64 * 48}, {64, 64, 48, 2 * 64 * 48},
        {128, 64, 48, 2 * 64 * 48},
        // Odd sizes: the library reads the rounded-up chroma, so the last row needs a little more.
        // 4:2:0: Cr at 15 + 3, one row of stride 2 and a last row of 3 bytes; YUYV: two rows of 10
        // and a last of 12.
        {1, 5, 3, 15 + 3 + 2 + 3}, {128, 5, 3, 2 * 10 + 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.w << "x" << c.h);
        CVisualOnJpegEncoder enc;
        ASSERT_EQ(enc.fnEncodeBegin(), 0);
        DSVISUALONPARAMETER p = Record(c.w, c.h, c.type, 8);
        ASSERT_EQ(enc.SetupEncodeParameters(&p, nullptr), 0);
        std::vector<BYTE> frame(c.needed, 128);
        // One byte less is refused and the exact size accepted, which pins the limit from both
        // sides.
        EXPECT_EQ(enc.fnSetSourceBuf(frame.data(), c.needed - 1), -3);
        ASSERT_EQ(enc.fnSetSourceBuf(frame.data(), c.needed), 0);
        // Every type encodes to a JPEG of the picture's size, whole or in chunks alike.
        std::vector<BYTE> whole(enc.m_nRequiredSize);
        DWORD length = static_cast<DWORD>(whole.size());
        CJpegEncoderBase& base = enc;
        ASSERT_EQ(base.EncodeFrame(frame.data(), c.needed, whole.data(), &length), 0);
        whole.resize(length);
        jpeg_test::Decoded d = jpeg_test::DecodeHeader(whole.data(), whole.size());
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.width, static_cast<int>(c.w));
        EXPECT_EQ(d.height, static_cast<int>(c.h));
        // The same encoder goes through the frame a second time. Chunks of 97 bytes end at uneven
        // places, so markers and coded data get split between calls.
        EXPECT_EQ(EncodeByChunks(enc, frame, 97), whole);
    }
    EXPECT_TRUE(Logged("[Camera] CVisualOnJpegEncoder::fnSetSourceBuf(), SrcBuf too small."));
}

TEST_F(JpegEncoderTest, RefusalsBeforeAndDuringEncoding) {
    CVisualOnJpegEncoder enc;
    ASSERT_EQ(enc.fnEncodeBegin(), 0);
    std::vector<BYTE> frame = jpeg_test::I420Frame(64, 48);
    std::vector<BYTE> out(100000);
    DWORD length = static_cast<DWORD>(out.size());
    // Begun but not set up: each of these calls must refuse with -8 and not reach the library with
    // unset parameters.
    EXPECT_EQ(enc.fnSetSourceBuf(frame.data(), static_cast<DWORD>(frame.size())), -8);
    EXPECT_TRUE(Logged("[Camera] CVisualOnJpegEncoder::fnSetSourceBuf(), m_nIsSetupOK is FALSE."));
    EXPECT_EQ(enc.fnSetParameter(), -8);
    EXPECT_TRUE(Logged("[Camera] CVisualOnJpegEncoder::fnSetParameter(), m_nIsSetupOK is FALSE."));
    EXPECT_EQ(enc.EncodeFrameByChunk(out.data(), &length), -8);

    DSVISUALONPARAMETER p = Record(64, 48, 1, 8);
    ASSERT_EQ(enc.SetupEncodeParameters(&p, nullptr), 0);
    // 100 bytes would also be too few for this picture, so -4 rather than -3 shows that the null
    // check comes first.
    EXPECT_EQ(enc.fnSetSourceBuf(nullptr, 100), -4);
    EXPECT_TRUE(Logged("[Camera] CVisualOnJpegEncoder::fnSetSourceBuf(), pSrcBuf is NULL."));
    ASSERT_EQ(enc.fnSetSourceBuf(frame.data(), static_cast<DWORD>(frame.size())), 0);
    // A chunk needs both room and a buffer; either one missing gives the same -4.
    DWORD zero = 0;
    EXPECT_EQ(enc.EncodeFrameByChunk(out.data(), &zero), -4);
    EXPECT_EQ(enc.EncodeFrameByChunk(nullptr, &length), -4);
    // One byte below the required size, whatever the JPEG itself would take.
    length = enc.m_nRequiredSize - 1;
    EXPECT_EQ(enc.EncodeFrame(frame.data(), static_cast<DWORD>(frame.size()), out.data(), &length), -10);

    // A thumbnail is more than the library makes: the set-up says so and fails.
    DSVISUALONPARAMETER thumb = Record(64, 48, 1, 8);
    thumb.dwThumbnail = 1;
    thumb.dwThumbWidth = 16;
    thumb.dwThumbHeight = 12;
    // The encoder was already set up for a picture without a thumbnail; that does not help the new
    // record past the check.
    EXPECT_EQ(enc.SetupEncodeParameters(&thumb, nullptr), -17);
    EXPECT_TRUE(Logged("[Camera] CVisualOnJpegEncoder::fnSetParameter(), voJPEGEncSetParameter(VOID_THUMPIC_SUPPT)"));
}

TEST_F(JpegEncoderTest, ChunksLogTheirLengthsAndContinueTheStream) {
    CVisualOnJpegEncoder enc;
    ASSERT_EQ(enc.fnEncodeBegin(), 0);
    DSVISUALONPARAMETER p = Record(64, 48, 1, 32);
    ASSERT_EQ(enc.SetupEncodeParameters(&p, nullptr), 0);
    std::vector<BYTE> frame = jpeg_test::I420Frame(64, 48);
    // A chunk of the required size takes the whole stream in one call, which is the reference for
    // the smaller ones.
    std::vector<BYTE> whole = EncodeByChunks(enc, frame, enc.m_nRequiredSize);
    // More than 600 bytes means that the 500-byte chunks below really need a second call.
    ASSERT_GT(whole.size(), 600u);
    EXPECT_TRUE(Logged("[Camera] OutData.length = " + std::to_string(enc.m_nRequiredSize)));
    EXPECT_TRUE(Logged("[Camera] CVisualOnJpegEncoder::EncodeFrameByChunk(), voJPEGEncProcess() return " +
                       std::to_string(whole.size()) + "."));
    // The edge sizes: 1 splits every two-byte marker, one less than the whole leaves a single byte
    // for the last call, and the whole size fills the chunk exactly.
    for (DWORD chunk : {1u, 2u, 500u, static_cast<DWORD>(whole.size() - 1), static_cast<DWORD>(whole.size())}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(EncodeByChunks(enc, frame, chunk), whole);
    }
    // The stream of the next frame starts afresh.
    EXPECT_EQ(EncodeByChunks(enc, frame, 300), whole);
}

// --- the photo file and the motion-JPEG frame ---

class PhotoFileTest : public JpegEncoderTest {
protected:
    static constexpr DWORD kW = 64, kH = 48;
    std::vector<BYTE> frame = jpeg_test::I420Frame(kW, kH);
    std::vector<BYTE> work = std::vector<BYTE>(38400);
    // The filler shows where the file ends and whether a refused call wrote anything.
    std::vector<BYTE> output = std::vector<BYTE>(200000, 0xAA);

    // The chunk has a width and height of its own, apart from the picture's, so a test can change
    // how the stream is fetched without changing the picture.
    int Encode(DWORD capacity, DWORD* total, DWORD chunkW = kW, DWORD chunkH = kH) {
        return CamGFunc::EncodeJpegWithExif(frame.data(), kW, kH, false, 8, CamGFunc::kVideoTypeI420, work.data(),
                                            chunkW, chunkH, static_cast<DWORD>(work.size()), output.data(), capacity,
                                            total, nullptr, 1);
    }
    // Quality code 8 and type 1 match what Encode passes for the same frame. If one is changed the
    // other has to follow, or the photo file no longer contains this stream.
    std::vector<BYTE> Stream() {
        CVisualOnJpegEncoder enc;
        EXPECT_EQ(enc.fnEncodeBegin(), 0);
        DSVISUALONPARAMETER p = Record(kW, kH, 1, 8);
        EXPECT_EQ(enc.SetupEncodeParameters(&p, nullptr), 0);
        return EncodeByChunks(enc, frame, enc.m_nRequiredSize);
    }
};

TEST_F(PhotoFileTest, FileIsSoiExifSegmentAndTheStreamFromItsSecondMarker) {
    DWORD total = 0;
    ASSERT_EQ(Encode(static_cast<DWORD>(output.size()), &total), 0);
    std::vector<BYTE> exif(70000);
    DWORD exifLength = static_cast<DWORD>(exif.size());
    // The same picture size, flash and position as in Encode, so this is byte for byte the segment
    // expected in the file.
    CamGFunc::BuildExifApp1(exif.data(), &exifLength, kW, kH, false, nullptr, 1);
    ASSERT_GT(exifLength, 20u);
    const std::vector<BYTE> stream = Stream();

    // Start marker, segment, then the stream without its own start marker.
    ASSERT_EQ(total, 2 + exifLength + stream.size() - 2);
    EXPECT_EQ(output[0], 0xFF);
    EXPECT_EQ(output[1], 0xD8);
    // The segment whole, with the two bytes the stream's SOI covered while it came in.
    EXPECT_TRUE(std::equal(exif.begin(), exif.begin() + exifLength, output.begin() + 2));
    EXPECT_TRUE(std::equal(stream.begin() + 2, stream.end(), output.begin() + 2 + exifLength));
    EXPECT_EQ(output[total - 2], 0xFF);
    EXPECT_EQ(output[total - 1], 0xD9);
    EXPECT_EQ(output[total], 0xAA);  // nothing past the EOI
    jpeg_test::Decoded d = jpeg_test::DecodeHeader(output.data(), total);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.width, static_cast<int>(kW));

    // Small chunks give the same file.
    std::vector<BYTE> first(output.begin(), output.begin() + total);
    DWORD again = 0;
    ASSERT_EQ(Encode(static_cast<DWORD>(output.size()), &again, 8, 8), 0);
    EXPECT_EQ(std::vector<BYTE>(output.begin(), output.begin() + again), first);

    // The output's capacity bounds the file: one byte short fails with nothing to save.
    DWORD shortTotal = 1;
    EXPECT_EQ(Encode(total - 1, &shortTotal), 12);
    EXPECT_EQ(shortTotal, 0u);
    EXPECT_EQ(Encode(total, &shortTotal), 0);
    EXPECT_EQ(shortTotal, total);
    // Room for the segment's length but not for the two bytes of start marker before it, so the
    // file fails before any of the stream is in.
    EXPECT_EQ(Encode(exifLength, &shortTotal), 12);
}

TEST_F(PhotoFileTest, BadArgumentsTouchNothing) {
    // The 5 lets the first refusal show that it clears the total.
    DWORD total = 5;
    const DWORD cap = static_cast<DWORD>(output.size());
    struct Case {
        const char* what;
        const BYTE* source;
        DWORD type;
        BYTE* work;
        BYTE* out;
        DWORD chunkW;
        int result;
    };
    // Each row spoils one argument of an otherwise good call. The last two overlap buffers: an
    // output beginning inside the source frame, and a work buffer lying within the output.
    const Case cases[] = {
        {"null source", nullptr, CamGFunc::kVideoTypeI420, work.data(), output.data(), kW, 87},
        {"null work", frame.data(), CamGFunc::kVideoTypeI420, nullptr, output.data(), kW, 87},
        {"null output", frame.data(), CamGFunc::kVideoTypeI420, work.data(), nullptr, kW, 87},
        {"RGB565 frame", frame.data(), 0x10008, work.data(), output.data(), kW, 87},
        {"line-packed frame", frame.data(), 0x10001, work.data(), output.data(), kW, 87},
        {"no chunk", frame.data(), CamGFunc::kVideoTypeI420, work.data(), output.data(), 0, 87},
        {"output over the source", frame.data(), CamGFunc::kVideoTypeI420, work.data(), frame.data() + 100, kW, 87},
        {"work inside the output", frame.data(), CamGFunc::kVideoTypeI420, output.data() + 1000, output.data(), kW, 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> before = output;
        // The output placed inside the frame has far less room behind it than the real one, so it
        // is announced with 1000 bytes.
        DWORD outCap = c.out == output.data() ? cap : 1000;
        EXPECT_EQ(CamGFunc::EncodeJpegWithExif(c.source, kW, kH, false, 8, c.type, c.work, c.chunkW, kH, 38400, c.out,
                                               outCap, &total, nullptr, 1),
                  c.result);
        EXPECT_EQ(total, 0u);
        EXPECT_EQ(output, before);
    }
    // A quality code the encoder refuses.
    EXPECT_EQ(CamGFunc::EncodeJpegWithExif(frame.data(), kW, kH, false, 3, CamGFunc::kVideoTypeI420, work.data(), kW,
                                           kH, 38400, output.data(), cap, &total, nullptr, 1),
              14);
    EXPECT_EQ(total, 0u);
}

TEST_F(PhotoFileTest, MotionJpegFrameReplacesTheFirstAppSegment) {
    const std::vector<BYTE> stream = Stream();  // SOI, JFIF APP0, ...: no APP1..APP14
    std::vector<BYTE> out(stream.size() + 100);
    DWORD length = static_cast<DWORD>(stream.size());
    ASSERT_EQ(CamGFunc::InsertAvi1Header(stream.data(), &length, out.data(), static_cast<DWORD>(out.size())), 0);
    // Start marker (2), APP0 marker (2) and a segment of length 0x10, which counts itself: 20
    // bytes in all. The array's unnamed rest is zero.
    const BYTE header[20] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'A', 'V', 'I', '1'};
    // The header brings its own start marker, so the frame loses the stream's two bytes and grows
    // by 18.
    EXPECT_EQ(length, stream.size() - 2 + 20);
    EXPECT_TRUE(std::equal(header, header + 20, out.begin()));
    EXPECT_TRUE(std::equal(stream.begin() + 2, stream.end(), out.begin() + 20));

    // A photo file: the EXIF segment goes and the stream's own APP0 follows the header.
    DWORD total = 0;
    ASSERT_EQ(Encode(static_cast<DWORD>(output.size()), &total), 0);
    // The segment starts at 2. Its length, high byte first at 4 and 5, counts itself but not the
    // marker, hence the 2 added at the end.
    const DWORD exifEnd = 2 + (DWORD{output[4]} << 8 | output[5]) + 2;
    std::vector<BYTE> frameOut(total + 20);
    length = total;
    ASSERT_EQ(CamGFunc::InsertAvi1Header(output.data(), &length, frameOut.data(), static_cast<DWORD>(frameOut.size())), 0);
    EXPECT_EQ(length, total - exifEnd + 20);
    EXPECT_TRUE(std::equal(output.begin() + exifEnd, output.begin() + total, frameOut.begin() + 20));

    // An output too small for the grown frame refuses and leaves the length.
    length = static_cast<DWORD>(stream.size());
    // Room for the old frame only, 18 bytes too few for the grown one.
    EXPECT_EQ(CamGFunc::InsertAvi1Header(stream.data(), &length, out.data(), static_cast<DWORD>(stream.size())), 12);
    EXPECT_EQ(length, stream.size());
    EXPECT_EQ(CamGFunc::InsertAvi1Header(nullptr, &length, out.data(), 100), 87);
    // An output that begins inside the source is refused like a null pointer.
    EXPECT_EQ(CamGFunc::InsertAvi1Header(out.data(), &length, out.data() + 10, 100), 87);
}

TEST(FindAppSegmentEnd, WalksSegmentsByLength) {
    // A segment of 4 + payload bytes whose length field says payload + 2. The 0x11 filler holds no
    // FF, so nothing inside a payload looks like a marker.
    auto seg = [](BYTE marker, int payload) {
        std::vector<BYTE> s(4 + static_cast<std::size_t>(payload), 0x11);
        s[0] = 0xFF;
        s[1] = marker;
        s[2] = static_cast<BYTE>((payload + 2) >> 8);
        s[3] = static_cast<BYTE>(payload + 2);
        return s;
    };
    auto join = [](std::initializer_list<std::vector<BYTE>> parts) {
        std::vector<BYTE> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        DWORD dataLength;  // 0: all of it
        DWORD expected;
    };
    // The result is the offset just past the first APP1 to APP14 segment, and 0 when there is
    // none. In the second case APP0 takes 18 bytes, APP15 takes 6 and APP14 takes 10, giving 34.
    // Where the data is cut to 18 + 2 bytes, only FF E1 is left with no length behind it. In the
    // last case the length 1 ends the walk, and the good segment after it is not looked for.
    const std::vector<Case> cases = {
        {"APP1 first", join({seg(0xE1, 10), seg(0xDB, 4)}), 0, 14},
        {"APP0 and APP15 passed over", join({seg(0xE0, 14), seg(0xEF, 2), seg(0xEE, 6)}), 0, 18 + 6 + 10},
        {"other segments passed over", join({seg(0xDB, 67), seg(0xE4, 3)}), 0, 71 + 7},
        {"none", join({seg(0xE0, 14), seg(0xDB, 67), seg(0xC0, 15)}), 0, 0},
        {"beyond 700 bytes", join({seg(0xE0, 700), seg(0xE1, 4)}), 0, 0},
        {"segment longer than the data", join({seg(0xE0, 14), seg(0xE1, 40)}), 18 + 20, 0},
        {"data ends before the marker", join({seg(0xE0, 14), seg(0xE1, 4)}), 18 + 2, 0},
        {"not a marker", {0x12, 0x34, 0x00, 0x10}, 0, 0},
        {"length below 2", {0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xE1, 0x00, 0x02}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD length = c.dataLength ? c.dataLength : static_cast<DWORD>(c.data.size());
        // 700 limits the search and length says how much data there is. An APP0 with 700 bytes of
        // payload takes 704, so the APP1 after it starts beyond the limit.
        EXPECT_EQ(CamGFunc::FindAppSegmentEnd(c.data.data(), 700, length), c.expected);
    }
}

}  // namespace
