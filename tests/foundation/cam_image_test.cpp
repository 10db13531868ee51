/*
 * Tests image loading against GIF pictures built in memory, and checks the bitmap and record types
 * directly. A typical test encodes a picture, hands the bytes over through Attach or a device
 * file, runs the load inside RaisedBy and compares what was raised with an expected value.
 * Expected pixels come from Sample, which scales the same frame data that was encoded. Tests that
 * receive frame targets release them with CamFreeDecodeTargets, and a GDI object count of zero
 * then shows that no bitmap is left. The nothrow forms of operator new are replaced so that a test
 * can make one chosen allocation fail; this state is per thread and has to be switched off again
 * after use.
 */
#include "foundation/cam_image.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/cam_gif_decoder.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/gdi/gdi_service.h"
#include "platform/kernel.h"
#include "tests/foundation/image_test_support.h"
#include "tests/support/gif_fixtures.h"

// --- Failing one nothrow allocation on purpose (declared in image_test_support.h) ---

namespace {

// Zero-based index of the nothrow allocation that is to fail; a negative value turns the failing
// off. Being thread-local, it does not affect allocations made on other threads.
thread_local int t_failAt = -1;
// Counts nothrow allocations since the last FailNothrowAllocation call, but stands still while
// t_failAt is negative.
thread_local int t_nothrowCount = 0;

// Returns null for the chosen allocation and otherwise forwards to ordinary new, turning its
// exception into null as the nothrow contract demands. The array flag keeps new[] apart from new,
// so that the memory matches the form of delete used on it.
void* NothrowNew(std::size_t size, bool array) noexcept {
    // The count is tested first and raised afterwards, so exactly one allocation fails: with
    // t_failAt at 2, the first two succeed, the third returns null and later ones succeed again.
    // The sign test comes first, which keeps the counter untouched while failing is off.
    if (t_failAt >= 0 && t_nothrowCount++ == t_failAt) return nullptr;
    try {
        return array ? ::operator new[](size) : ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// Replacing these operators affects the whole test program, so nothrow allocations in the code
// under test arrive here too. Plain new is not replaced and is therefore neither counted nor made
// to fail.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NothrowNew(size, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NothrowNew(size, true); }

namespace image_test {

// Arms the failure of allocation n, counted from zero from this call on; -1 disarms it. Both calls
// clear the counter, so NothrowAllocations has to be read before disarming.
void FailNothrowAllocation(int n) {
    t_failAt = n;
    t_nothrowCount = 0;
}

int NothrowAllocations() { return t_nothrowCount; }

}  // namespace image_test

namespace {

using gif_fixtures::Bytes;
using gif_fixtures::Frame;
using gif_fixtures::MakeFrame;
using gif_fixtures::MakePalette;
using gif_fixtures::MakePixels;
using gif_fixtures::Picture;
using image_test::kNothing;
using image_test::Raised;
using image_test::RaisedBy;

// Two frames of 120 x 80, the second with its own palette, both with control blocks.
Picture TwoFrames() {
    // The two frames differ in delay, disposal, palette, transparency and interlacing, so a loader
    // that mixed up their records would fail a comparison. The first has no local palette and
    // falls back to the global one; the second leaves its transparent index at the default of
    // MakeFrame.
    Picture picture;
    picture.width = 120;
    picture.height = 80;
    picture.global = MakePalette(32, 1);
    Frame first = MakeFrame(0, 0, 120, 80, 32, 2);
    first.control = true;
    first.delay = 15;
    first.disposal = 1;
    first.transparent = 4;
    Frame second = MakeFrame(0, 0, 120, 80, 16, 3);
    second.local = MakePalette(16, 4);
    second.control = true;
    second.delay = 40;
    second.disposal = 2;
    second.interlaced = true;
    picture.frames = {first, second};
    return picture;
}

// A frame's pixels sampled as the decoder scales: visible in frame coordinates.
Bytes Sample(const Frame& frame, const CamRect& visible, int width, int height) {
    Bytes out;
    for (std::int64_t y = 0; y < height; ++y) {
        // Picks the nearest source row at or above the exact position, by integer division.
        // Scaling 50 rows to 20 maps row 1 to 1 * 50 / 20 = 2 and row 19 to 47. When enlarging,
        // rows repeat. The 64-bit type keeps the product from overflowing.
        const std::int64_t row = visible.top + y * visible.Height() / height;
        for (std::int64_t x = 0; x < width; ++x) {
            const std::int64_t column = visible.left + x * visible.Width() / width;
            out.push_back(frame.pixels[static_cast<std::size_t>(row * frame.width + column)]);
        }
    }
    return out;
}

// The bitmap's pixels without the row padding, which must still be zero.
Bytes PixelsOf(const CamDibBitmap& bitmap) {
    // Copies m_nWidth bytes from each row, which yields whole pixels just for bitmaps of one byte
    // per pixel. In that format the padding count is also a byte count, so the inner loop covers
    // the rest of the row.
    Bytes out;
    for (int y = 0; y < bitmap.m_nHeight; ++y) {
        // Stride is the distance between row starts, padding included. The cast makes the offset
        // pointer-sized before the multiplication.
        const BYTE* row = bitmap.m_pBits + static_cast<std::ptrdiff_t>(y) * bitmap.Stride();
        out.insert(out.end(), row, row + bitmap.m_nWidth);
        for (int p = 0; p < bitmap.m_nPadding; ++p) EXPECT_EQ(row[bitmap.m_nWidth + p], 0) << "padding of row " << y;
    }
    return out;
}

// Keeps the three colour values and drops the flag byte of each entry, so that the result can be
// compared with a fixture palette.
gif_fixtures::Palette PaletteOf(const CamPaletteBlock& block) {
    gif_fixtures::Palette palette;
    for (int i = 0; i < block.palNumEntries; ++i) {
        palette.push_back({block.palPalEntry[i].peRed, block.palPalEntry[i].peGreen, block.palPalEntry[i].peBlue});
    }
    return palette;
}

// A decoder whose image has no frames, counting its closes.
class NoFramesDecoder : public CamImageDecoder {
public:
    // Reports zero frames without touching the stream, so the loads fail on the frame count and
    // not on bad data.
    void Open(CamStream*, CamImageHeader* header) override { header->m_nFrameCount = 0; }
    void ReadFrameInfo(CamStream*, CamFrameInfo*, int) override {}
    void DecodeFrame(CamStream*, CamFrameInfo*, int) override {}
    void Close() override { ++closes; }
    int closes = 0;
};

class CamImageTest : public image_test::LibTest {
protected:
    // The stream is given a pointer and a length, so the bytes are first copied into the fixture.
    // This keeps the buffer alive for the whole test even when the argument is a temporary.
    void Attach(const Bytes& bytes) {
        bytes_ = bytes;
        stream_.Attach(bytes_.data(), static_cast<DWORD>(bytes_.size()));
    }
    // A failed ASSERT here ends just this helper and not the calling test. The test then carries
    // on with the failure already recorded.
    void WriteDeviceFile(const ce::WCHAR* path, const Bytes& bytes) {
        ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(ce::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_TRUE(ce::CloseHandle(file));
    }
    // Counts the live GDI objects of the test device. The tests compare it with zero to find
    // bitmaps or masks that were not deleted.
    std::size_t GdiObjects() { return device().gdi().ObjectCount(); }

    // Declared before stream_, so it is destroyed after it and the bytes outlast the stream that
    // was attached to them.
    Bytes bytes_;
    CamMemoryStream stream_;
};

TEST_F(CamImageTest, LoaderReadsOnlyGif) {
    struct Case {
        std::string name;
        Bytes bytes;
    };
    // The first two start with the signatures of other image formats. The text has five bytes, one
    // fewer than a GIF signature, so input too short to be recognised must raise the same error as
    // a foreign format.
    const std::vector<Case> cases = {
        {"png", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach(c.bytes);
        CamImageLoader loader;
        CamImageHeader header;
        EXPECT_EQ(RaisedBy([&] { loader.LoadHeader(&stream_, &header); }),
                  (Raised{ERR_CAM_UNSUPPORTED_FORMAT, {38000, 39, 101}}));
        CamImageInfo info;
        // Starts out as a non-null value that is not a real array, so the null check below proves
        // that the failed load itself cleared the pointer. It must not be dereferenced.
        CamDecodeTarget** frames = reinterpret_cast<CamDecodeTarget**>(&info);
        EXPECT_EQ(RaisedBy([&] { loader.LoadBitmap(&stream_, &info, &frames, 100); }),
                  (Raised{ERR_CAM_UNSUPPORTED_FORMAT, {38000, 39, 101}}));
        EXPECT_EQ(frames, nullptr);
        EXPECT_EQ(loader.Inner(), nullptr);
    }
}

TEST_F(CamImageTest, LoaderWithoutADecoder) {
    CamImageLoader loader;
    CamFrameInfo info;
    // Reading or decoding a frame needs a decoder that an earlier step has set up. On a fresh
    // loader both calls must raise this error rather than work through a null inner decoder.
    const Raised noDecoder{ERR_CAM_NO_DECODER, {38000, 39, 101}};
    EXPECT_EQ(RaisedBy([&] { loader.ReadFrameInfo(&stream_, &info, 0); }), noDecoder);
    EXPECT_EQ(RaisedBy([&] { loader.DecodeFrame(&stream_, &info, 0); }), noDecoder);
}

TEST_F(CamImageTest, HeaderAndFrameInfoThroughTheLoader) {
    Attach(gif_fixtures::EncodeWithGiflib(TwoFrames()));
    CamImageLoader loader;
    CamImageHeader header;
    ASSERT_EQ(RaisedBy([&] { loader.LoadHeader(&stream_, &header); }), kNothing);
    EXPECT_EQ(loader.Inner(), nullptr);  // closed after the load
    EXPECT_EQ(header.m_nFormat, CAM_IMAGE_GIF);
    EXPECT_EQ(header.m_nWidth, 120);
    EXPECT_EQ(header.m_nHeight, 80);
    EXPECT_EQ(header.m_nFrameCount, 2);
    EXPECT_EQ(header.m_Palette.palNumEntries, 32);

    CamFrameInfo info;
    // Frame numbers count from zero, so 1 selects the second frame, with delay 40 and disposal 2.
    // The same stream is used again without a new Attach, so this load must not depend on where
    // the header load stopped reading.
    ASSERT_EQ(RaisedBy([&] { loader.LoadFrameInfo(&stream_, &info, 1); }), kNothing);
    EXPECT_EQ(info.m_nDelay, 40);
    EXPECT_EQ(info.m_nDisposal, 2);
    EXPECT_EQ(info.m_bInterlaced, 1);
    EXPECT_EQ(info.m_rcFrame, CamRect(0, 0, 120, 80));
    EXPECT_EQ(loader.Inner(), nullptr);
}

TEST_F(CamImageTest, LoadScaledFitsTheFirstFrameIntoTheBox) {
    Picture picture;
    picture.width = 100;
    picture.height = 50;
    picture.global = MakePalette(64, 11);
    picture.frames = {MakeFrame(0, 0, 100, 50, 64, 12)};
    picture.frames[0].control = true;
    picture.frames[0].transparent = 9;
    Attach(gif_fixtures::EncodeWithGiflib(picture));
    struct Case {
        int boxWidth, boxHeight;
        int width, height, padding;
    };
    // The smaller of the two box ratios sets the scale, and a picture is never enlarged. For the
    // 100 x 50 frame, a 100 x 10 box gives 10 / 50, hence 20 x 10. A 30 x 30 box gives 30 x 15,
    // and a width of 30 needs 2 more to reach a multiple of four.
    const Case cases[] = {
        {40, 40, 40, 20, 0},   {30, 30, 30, 15, 2}, {100, 10, 20, 10, 0}, {200, 200, 100, 50, 0},  // it fits: kept
        {100, 50, 100, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.boxWidth << "x" << c.boxHeight);
        CamImageLoader loader;
        CamDibBitmap bitmap;
        // Each round reads the same attached stream with a new loader, so a load has to begin at
        // the start of the picture whatever the previous one consumed.
        ASSERT_EQ(RaisedBy([&] { loader.LoadScaled(&stream_, &bitmap, c.boxWidth, c.boxHeight); }), kNothing);
        EXPECT_EQ(bitmap.m_nWidth, c.width);
        EXPECT_EQ(bitmap.m_nHeight, c.height);
        EXPECT_EQ(bitmap.m_nPadding, c.padding);
        EXPECT_EQ(bitmap.m_nBytesPerPixel, 1);
        EXPECT_EQ(bitmap.m_nTransparent, 9);
        ASSERT_NE(bitmap.m_pPalette, nullptr);
        EXPECT_EQ(PaletteOf(*bitmap.m_pPalette), picture.global);
        EXPECT_EQ(PixelsOf(bitmap), Sample(picture.frames[0], CamRect(0, 0, 100, 50), c.width, c.height));
        EXPECT_EQ(loader.Inner(), nullptr);
    }
}

TEST_F(CamImageTest, LoadBitmapScalesEveryFrameByPercent) {
    const Picture picture = TwoFrames();
    Attach(gif_fixtures::EncodeWithGiflib(picture));
    // The percentages cover shrinking, an unchanged size, an uneven factor and enlarging. At 33
    // the expected size is 39 x 26, since 39.6 and 26.4 are cut off and not rounded.
    for (int percent : {50, 100, 33, 150}) {
        SCOPED_TRACE(testing::Message() << percent << "%");
        CamImageLoader loader;
        CamImageInfo info;
        CamDecodeTarget** frames = nullptr;
        ASSERT_EQ(RaisedBy([&] { loader.LoadBitmap(&stream_, &info, &frames, percent); }), kNothing);
        ASSERT_NE(frames, nullptr);
        EXPECT_EQ(info.m_nFrameCount, 2);
        EXPECT_EQ(info.m_nFormat, CAM_IMAGE_GIF);
        // The count is 256 although the global palette has 32 entries. ImageInfoColourCounts shows
        // the same value following from a depth of 8 bits.
        EXPECT_EQ(info.m_nColors, 256);
        // The info record keeps the size of the picture as stored; the percentage changes just the
        // bitmaps in the targets.
        EXPECT_EQ(info.m_nWidth, 120);
        const int width = 120 * percent / 100;
        const int height = 80 * percent / 100;
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            const CamDecodeTarget& target = *frames[f];
            const Frame& frame = picture.frames[static_cast<std::size_t>(f)];
            EXPECT_EQ(target.m_nDelay, frame.delay);
            EXPECT_EQ(target.m_nDisposal, frame.disposal);
            EXPECT_EQ(target.m_bInterlaced, frame.interlaced ? 1 : 0);
            EXPECT_EQ(target.m_rcFrame, CamRect(0, 0, 120, 80));
            // Scaling does not alter this rectangle: it stays in unscaled image coordinates, while
            // the bitmap's own width and height carry the scaled size.
            EXPECT_EQ(target.m_rcDecoded, CamRect(0, 0, 120, 80));
            EXPECT_EQ(target.m_Bitmap.m_nWidth, width);
            EXPECT_EQ(target.m_Bitmap.m_nHeight, height);
            EXPECT_EQ(target.m_Bitmap.m_nTransparent, frame.transparent);
            EXPECT_EQ(PaletteOf(*target.m_Bitmap.m_pPalette), frame.local.empty() ? picture.global : frame.local);
            EXPECT_EQ(PixelsOf(target.m_Bitmap), Sample(frame, CamRect(0, 0, 120, 80), width, height));
        }
        // The caller owns the array and its targets after a successful load. They have to be
        // released in each round, or their bitmaps would show up in the GDI count after the loop.
        CamFreeDecodeTargets(frames, info.m_nFrameCount);
    }
    EXPECT_EQ(GdiObjects(), 0u);
}

TEST_F(CamImageTest, LoadBitmapClippedToARectangleAndATarget) {
    Picture picture;
    picture.width = 100;
    picture.height = 60;
    picture.global = MakePalette(16, 21);
    Frame whole = MakeFrame(0, 0, 100, 60, 16, 22);
    Frame corner = MakeFrame(0, 0, 30, 20, 16, 23);  // at (70, 40)
    corner.left = 70;
    corner.top = 40;
    corner.control = true;
    corner.delay = 7;
    picture.frames = {whole, corner};
    Attach(gif_fixtures::EncodeWithGiflib(picture));

    struct Case {
        std::string name;
        bool hasClip;
        CamRect clip;
        bool hasTarget;
        CamSize target;
        // per frame: the decode rectangle (image coordinates; empty for none) and bitmap size
        CamRect decoded[2];
        CamSize size[2];
    };
    // A clip is intersected with each frame: {60, 30, 90, 55} and the corner at {70, 40, 100, 60}
    // share {70, 40, 90, 55}, which is 20 x 15. The target is the size for the whole image, not
    // for the clipped part. So 200 x 120 against 100 x 60 doubles everything, and that piece
    // becomes 40 x 30.
    const std::vector<Case> cases = {
        {"neither", false, {}, false, {}, {{0, 0, 100, 60}, {70, 40, 100, 60}}, {{100, 60}, {30, 20}}},
        {"clip outside the second frame",
         true,
         {0, 0, 50, 30},
         false,
         {},
         {{0, 0, 50, 30}, {0, 0, 0, 0}},
         {{50, 30}, {0, 0}}},
        {"clip across both",
         true,
         {60, 30, 90, 55},
         false,
         {},
         {{60, 30, 90, 55}, {70, 40, 90, 55}},
         {{30, 25}, {20, 15}}},
        {"target only", false, {}, true, {50, 30}, {{0, 0, 100, 60}, {70, 40, 100, 60}}, {{50, 30}, {15, 10}}},
        {"clip and target",
         true,
         {60, 30, 90, 55},
         true,
         {200, 120},
         {{60, 30, 90, 55}, {70, 40, 90, 55}},
         {{60, 50}, {40, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CamImageLoader loader;
        CamImageInfo info;
        CamDecodeTarget** frames = nullptr;
        ASSERT_EQ(RaisedBy([&] {
                      // Clip and target are independent and optional, and null means that the
                      // limit does not apply.
                      loader.LoadBitmapClipped(&stream_, &info, &frames, c.hasClip ? &c.clip : nullptr,
                                               c.hasTarget ? &c.target : nullptr);
                  }),
                  kNothing);
        ASSERT_NE(frames, nullptr);
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            const CamDecodeTarget& target = *frames[f];
            const Frame& frame = picture.frames[static_cast<std::size_t>(f)];
            EXPECT_EQ(target.m_rcFrame,
                      CamRect(frame.left, frame.top, frame.left + frame.width, frame.top + frame.height));
            EXPECT_EQ(target.m_rcDecoded, c.decoded[f]);
            EXPECT_EQ(target.m_Bitmap.m_nWidth, c.size[f].cx);
            EXPECT_EQ(target.m_Bitmap.m_nHeight, c.size[f].cy);
            // A frame that lies outside the clip still gets a target with its frame rectangle, but
            // the decoded rectangle and the bitmap stay empty. There are no pixels to compare, so
            // the round ends here.
            if (c.size[f].cx == 0) {
                EXPECT_TRUE(target.m_Bitmap.IsEmpty());
                continue;
            }
            CamRect visible = c.decoded[f];
            // The decoded rectangle is in image coordinates while Sample expects frame
            // coordinates. For the corner, {70, 40, 90, 55} moves by (-70, -40) to {0, 0, 20, 15}.
            visible.Offset(-frame.left, -frame.top);
            EXPECT_EQ(PixelsOf(target.m_Bitmap), Sample(frame, visible, c.size[f].cx, c.size[f].cy));
        }
        // This holds in the case where the second frame is clipped away as well, so timing is
        // filled in for frames without a bitmap.
        EXPECT_EQ(frames[1]->m_nDelay, 7);
        CamFreeDecodeTargets(frames, info.m_nFrameCount);
    }
    EXPECT_EQ(GdiObjects(), 0u);
}

TEST_F(CamImageTest, ImageWithoutASizeGivesEmptyTargetBitmaps) {
    const Bytes pixels = MakePixels(10, 10, 4, 32);
    Attach(gif_fixtures::Builder()
               .Header(0, 0, MakePalette(4, 31))
               .Image(0, 0, 10, 10, gif_fixtures::LzwEncode(pixels, 2))
               .Trailer()
               .bytes());
    CamImageLoader loader;
    CamImageInfo info;
    CamDecodeTarget** frames = nullptr;
    const CamSize target(50, 50);
    ASSERT_EQ(RaisedBy([&] { loader.LoadBitmapClipped(&stream_, &info, &frames, nullptr, &target); }), kNothing);
    ASSERT_NE(frames, nullptr);
    EXPECT_TRUE(frames[0]->m_Bitmap.IsEmpty());
    EXPECT_EQ(frames[0]->m_rcFrame, CamRect(0, 0, 10, 10));
    CamFreeDecodeTargets(frames, info.m_nFrameCount);
    // Without a target size the image's size is not needed.
    ASSERT_EQ(RaisedBy([&] { loader.LoadBitmapClipped(&stream_, &info, &frames, nullptr, nullptr); }), kNothing);
    EXPECT_EQ(frames[0]->m_Bitmap.m_nWidth, 10);
    CamFreeDecodeTargets(frames, info.m_nFrameCount);
}

TEST_F(CamImageTest, BitmapSizesBeyond32BitsRaise) {
    // The frame is wider than the screen.
    Attach(gif_fixtures::Builder()
               .Header(60, 80, MakePalette(4, 41))
               .Image(0, 0, 120, 80, gif_fixtures::LzwEncode(MakePixels(120, 80, 4, 42), 2))
               .Trailer()
               .bytes());
    CamImageLoader loader;
    CamImageInfo info;
    CamDecodeTarget** frames = nullptr;
    // The scaled frame width would be 120 * INT_MAX / 100, about 2.58 billion and above INT_MAX.
    // The image width of 60 would give about 1.29 billion and still fit, so the check has to look
    // at the frame.
    EXPECT_EQ(RaisedBy([&] { loader.LoadBitmap(&stream_, &info, &frames, INT_MAX); }),
              (Raised{ERR_CAM_NO_MEMORY, {30001, 146, 0}}));
    EXPECT_EQ(frames, nullptr);
    // The horizontal scale is INT_MAX / 60, so the 120 wide frame would need twice INT_MAX. This
    // must raise the memory error rather than wrap to a small or negative width.
    const CamSize target(INT_MAX, 1);
    EXPECT_EQ(RaisedBy([&] { loader.LoadBitmapClipped(&stream_, &info, &frames, nullptr, &target); }),
              (Raised{ERR_CAM_NO_MEMORY, {30001, 144, 0}}));
    EXPECT_EQ(frames, nullptr);
    EXPECT_EQ(info.m_nFrameCount, 0);  // reset
    EXPECT_EQ(GdiObjects(), 0u);
}

TEST_F(CamImageTest, ImageWithoutFrames) {
    NoFramesDecoder decoder;
    CamDibBitmap bitmap;
    CamImageInfo info;
    CamDecodeTarget** frames = nullptr;
    // The decoder is used directly, without a loader around it. The three calls raise the same
    // error id but different place numbers, which tell the entry points apart.
    EXPECT_EQ(RaisedBy([&] { decoder.LoadScaled(&stream_, &bitmap, 10, 10); }),
              (Raised{ERR_CAM_NO_FRAMES, {30001, 72, 0}}));
    EXPECT_EQ(RaisedBy([&] { decoder.LoadBitmap(&stream_, &info, &frames, 100); }),
              (Raised{ERR_CAM_NO_FRAMES, {30001, 146, 0}}));
    EXPECT_EQ(RaisedBy([&] { decoder.LoadBitmapClipped(&stream_, &info, &frames, nullptr, nullptr); }),
              (Raised{ERR_CAM_NO_FRAMES, {30001, 144, 0}}));
    EXPECT_EQ(frames, nullptr);
    // One close for each failed load: the decoder has to be closed even when the load ends in a
    // raise.
    EXPECT_EQ(decoder.closes, 3);
}

TEST_F(CamImageTest, FileForms) {
    const Picture picture = TwoFrames();
    WriteDeviceFile(u"\\frames.gif", gif_fixtures::EncodeWithGiflib(picture));
    CamImageLoader loader;

    CamImageHeader header;
    ASSERT_EQ(RaisedBy([&] { loader.LoadFileHeader(u"\\frames.gif", &header); }), kNothing);
    EXPECT_EQ(header.m_nFrameCount, 2);

    CamDibBitmap bitmap;
    // Fitting 120 x 80 into 60 x 60 is limited by the width, so the factor is one half and the
    // height becomes 40.
    ASSERT_EQ(RaisedBy([&] { loader.LoadFileScaled(u"\\frames.gif", &bitmap, 60, 60); }), kNothing);
    EXPECT_EQ(bitmap.m_nWidth, 60);
    EXPECT_EQ(bitmap.m_nHeight, 40);

    CamImageInfo info;
    CamDecodeTarget** frames = nullptr;
    const CamRect clip(0, 0, 10, 10);
    ASSERT_EQ(RaisedBy([&] { loader.LoadFileBitmap(u"\\frames.gif", &info, &frames, &clip, nullptr); }), kNothing);
    ASSERT_NE(frames, nullptr);
    // A 10 x 10 clip without a target keeps the original scale, so Sample simply copies the upper
    // left corner of the second frame here.
    EXPECT_EQ(PixelsOf(frames[1]->m_Bitmap), Sample(picture.frames[1], clip, 10, 10));
    CamFreeDecodeTargets(frames, info.m_nFrameCount);

    // A missing file fails in the stream, with the stream's own id.
    EXPECT_EQ(RaisedBy([&] { loader.LoadFileHeader(u"\\none.gif", &header); }),
              (Raised{ERR_CAM_FILE_NOT_FOUND, {0, 0, 0}}));
}

TEST_F(CamImageTest, FileFormsCheckTheirArguments) {
    CamImageLoader loader;
    CamImageHeader header;
    CamDibBitmap bitmap;
    CamImageInfo info;
    CamDecodeTarget** frames = nullptr;
    // The test does not write this file. The bad argument error therefore has to come from a check
    // made before the file is opened.
    const ce::WCHAR* path = u"\\frames.gif";
    struct Case {
        std::string name;
        std::function<void()> call;
        // Second number of the expected raise. It depends on the function called and not on which
        // argument was wrong.
        DWORD place;
    };
    // Null and empty paths count as the same mistake, and zero and negative box sizes are both
    // refused. A null clip or target is not among the cases because both are optional.
    const std::vector<Case> cases = {
        {"header, null path", [&] { loader.LoadFileHeader(nullptr, &header); }, 18},
        {"header, empty path", [&] { loader.LoadFileHeader(u"", &header); }, 18},
        {"header, no record", [&] { loader.LoadFileHeader(path, nullptr); }, 18},
        {"scaled, empty path", [&] { loader.LoadFileScaled(u"", &bitmap, 10, 10); }, 35},
        {"scaled, no bitmap", [&] { loader.LoadFileScaled(path, nullptr, 10, 10); }, 35},
        {"scaled, no width", [&] { loader.LoadFileScaled(path, &bitmap, 0, 10); }, 35},
        {"scaled, no height", [&] { loader.LoadFileScaled(path, &bitmap, 10, -1); }, 35},
        {"bitmap, null path", [&] { loader.LoadFileBitmap(nullptr, &info, &frames, nullptr, nullptr); }, 104},
        {"bitmap, no info", [&] { loader.LoadFileBitmap(path, nullptr, &frames, nullptr, nullptr); }, 104},
        {"bitmap, no frame array", [&] { loader.LoadFileBitmap(path, &info, nullptr, nullptr, nullptr); }, 104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RaisedBy(c.call), (Raised{ERR_CAM_BAD_ARGUMENT, {30001, c.place, 1}}));
    }
}

// Each nothrow allocation of a load fails in turn: the raise names its place, and nothing that
// was built stays behind.
TEST_F(CamImageTest, EveryAllocationFailureIsRaisedAndReleased) {
    Attach(gif_fixtures::EncodeWithGiflib(TwoFrames()));
    for (bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "LoadBitmapClipped" : "LoadBitmap");
        const DWORD place = clipped ? 144 : 146;
        const std::vector<Raised> allowed = {
            {ERR_CAM_NO_MEMORY, {38000, 39, 102}},   // the decoder
            {ERR_CAM_NO_MEMORY, {30001, place, 0}},  // the array and the targets
            {ERR_CAM_NO_MEMORY, {0, 0, 0}},          // a bitmap's palette block
            {ERR_CAM_NO_MEMORY, {38003, 63, 11}},    // the line buffer
        };
        // Collects the distinct raises. Each one is checked against the allowed list, so equal
        // sizes at the end mean that every listed failure did occur.
        std::vector<Raised> seen;
        int n = 0;
        // Fails allocation 0, then 1, and so on, with a new loader each time. The loop ends when a
        // load raises nothing, because n has then passed the last nothrow allocation and equals
        // their number.
        for (;; ++n) {
            // Stops the test if the load keeps raising for some other reason, which would
            // otherwise loop without end.
            ASSERT_LT(n, 100);
            CamImageLoader loader;
            CamImageInfo info;
            // Preset to a non-null value that is not an array, so that the null check after a
            // failure shows that the load cleared it.
            CamDecodeTarget** frames = reinterpret_cast<CamDecodeTarget**>(&info);
            image_test::FailNothrowAllocation(n);
            const Raised raised = RaisedBy([&] {
                if (clipped) {
                    loader.LoadBitmapClipped(&stream_, &info, &frames, nullptr, nullptr);
                } else {
                    loader.LoadBitmap(&stream_, &info, &frames, 100);
                }
            });
            // Disarmed before anything is checked, so that nothrow allocations made by the checks
            // or the clean-up do not fail.
            image_test::FailNothrowAllocation(-1);
            if (raised == kNothing) {
                // No failure was hit, so this load succeeded and its targets belong to the test.
                CamFreeDecodeTargets(frames, info.m_nFrameCount);
                break;
            }
            SCOPED_TRACE(testing::Message() << "allocation " << n << ": " << raised);
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), raised), allowed.end());
            if (std::find(seen.begin(), seen.end(), raised) == seen.end()) seen.push_back(raised);
            EXPECT_EQ(frames, nullptr);
            EXPECT_EQ(info.m_nFrameCount, 0);
            EXPECT_EQ(loader.Inner(), nullptr);
            EXPECT_EQ(GdiObjects(), 0u);
        }
        EXPECT_EQ(seen.size(), allowed.size());
        EXPECT_GE(n, 8);  // decoder, array, 2 x (target, palette, line)
    }
}

TEST_F(CamImageTest, LoaderWithoutMemoryForTheDecoder) {
    Attach(gif_fixtures::EncodeWithGiflib(TwoFrames()));
    CamImageLoader loader;
    CamImageHeader header;
    // The decoder object is the first nothrow allocation that Open makes, hence index 0. Open is
    // called directly here, without the load functions that wrap it.
    image_test::FailNothrowAllocation(0);
    const Raised raised = RaisedBy([&] { loader.Open(&stream_, &header); });
    image_test::FailNothrowAllocation(-1);
    EXPECT_EQ(raised, (Raised{ERR_CAM_NO_MEMORY, {38000, 39, 102}}));
    EXPECT_EQ(loader.Inner(), nullptr);
}

TEST_F(CamImageTest, DibBitmapCreate) {
    struct Case {
        int width, height, bytesPerPixel;
        bool mask;
        int padding;
        bool empty;
    };
    // Padding counts pixels, not bytes, and rounds the width up to a multiple of four. A width of
    // 5 at 3 bytes per pixel gets 3 pixels, so a row has 8 pixels or 24 bytes. A size of zero or
    // less in either direction gives an empty bitmap without an error.
    const Case cases[] = {
        {1, 1, 1, false, 3, false}, {2, 5, 1, false, 2, false}, {3, 2, 1, true, 1, false},
        {4, 4, 1, false, 0, false}, {5, 1, 3, false, 3, false}, {8, 3, 3, true, 0, false},
        {0, 5, 1, false, 0, true},  {5, 0, 1, false, 0, true},  {-4, 5, 1, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bytesPerPixel);
        CamDibBitmap bitmap;
        ASSERT_EQ(RaisedBy([&] { bitmap.Create(c.width, c.height, c.bytesPerPixel, c.mask); }), kNothing);
        EXPECT_EQ(bitmap.IsEmpty(), c.empty);
        // Negative sizes are stored as 0, but the other dimension is kept: -4 x 5 ends up as 0 x
        // 5. An empty bitmap may thus still have a height.
        EXPECT_EQ(bitmap.m_nWidth, std::max(c.width, 0));
        EXPECT_EQ(bitmap.m_nHeight, std::max(c.height, 0));
        EXPECT_EQ(bitmap.m_nPadding, c.padding);
        EXPECT_EQ(bitmap.m_nTransparent, -1);
        if (c.empty) {
            EXPECT_EQ(bitmap.m_pBits, nullptr);
            EXPECT_EQ(bitmap.m_hMask, nullptr);
            EXPECT_EQ(GdiObjects(), 0u);
            continue;
        }
        ASSERT_NE(bitmap.m_pBits, nullptr);
        EXPECT_EQ(bitmap.m_hMask != nullptr, c.mask);
        EXPECT_EQ(bitmap.m_pMaskBits != nullptr, c.mask);
        EXPECT_EQ((c.width + c.padding) % 4, 0);
        ce::DIBSECTION section{};
        // GetObject returns the number of bytes it filled in. The full size of a DIBSECTION
        // confirms that the handle is a DIB section and not a plain bitmap.
        ASSERT_EQ(ce::GetObject(bitmap.m_hBitmap, sizeof section, &section), static_cast<int>(sizeof section));
        EXPECT_EQ(section.dsBmih.biWidth, c.width + c.padding);
        EXPECT_EQ(section.dsBmih.biHeight, -c.height);  // top-down
        EXPECT_EQ(section.dsBmih.biBitCount, 8 * c.bytesPerPixel);
        EXPECT_EQ(section.dsBm.bmBits, bitmap.m_pBits);
        // One byte per pixel means palette indexes, so Create also supplies a palette block that
        // the bitmap owns. With three bytes the colours are in the pixels themselves.
        if (c.bytesPerPixel == 1) {
            ASSERT_NE(bitmap.m_pPalette, nullptr);
            EXPECT_EQ(bitmap.m_pPalette->palVersion, 0x300);
            EXPECT_EQ(bitmap.m_pPalette->palNumEntries, 256);
            EXPECT_EQ(bitmap.m_bOwnsPalette, 1);
        } else {
            EXPECT_EQ(bitmap.m_pPalette, nullptr);
        }
        // The mask is a GDI object of its own, so it counts in addition to the bitmap.
        EXPECT_EQ(GdiObjects(), c.mask ? 2u : 1u);
        bitmap.Reset();
        EXPECT_EQ(GdiObjects(), 0u);
        EXPECT_TRUE(bitmap.IsEmpty());
        EXPECT_EQ(bitmap.m_pPalette, nullptr);
        EXPECT_EQ(bitmap.m_bOwnsPalette, 1);
    }
}

TEST_F(CamImageTest, DibBitmapWithoutDrawingMemory) {
    device().gdi().SetMemoryLimit(1000);
    struct Case {
        int width, height;
        bool mask;
    };
    // The first case needs 10000 bytes and fails at once. In the second, the 600 bytes of the 20 x
    // 30 bitmap fit below the limit and the mask fails afterwards, so the finished bitmap has to
    // be deleted again.
    for (const Case& c : {Case{100, 100, false}, Case{20, 30, true}}) {  // the bitmap / the mask does not fit
        CamDibBitmap bitmap;
        EXPECT_EQ(RaisedBy([&] { bitmap.Create(c.width, c.height, 1, c.mask); }),
                  (Raised{ERR_CAM_NO_MEMORY, {0, 0, 0}}));
        EXPECT_TRUE(bitmap.IsEmpty());
        EXPECT_EQ(bitmap.m_pPalette, nullptr);
        EXPECT_EQ(GdiObjects(), 0u);
    }
}

TEST_F(CamImageTest, DibBitmapMoveTo) {
    CamDibBitmap source;
    CamDibBitmap dest;
    source.Create(6, 2, 1, true);
    source.m_nTransparent = 3;
    dest.Create(4, 4, 3, false);
    // The handle and the palette pointer are remembered so that the checks can tell a transfer of
    // ownership from a copy, which would have new values.
    const ce::HBITMAP moved = source.m_hBitmap;
    const CamPaletteBlock* palette = source.m_pPalette;
    source.MoveTo(dest);  // dest's own bitmap is deleted first
    // Three objects existed before the move: bitmap and mask of the source and the bitmap of dest.
    // Two remain because the old one of dest is gone and nothing was duplicated.
    EXPECT_EQ(GdiObjects(), 2u);
    EXPECT_EQ(dest.m_hBitmap, moved);
    EXPECT_EQ(dest.m_pPalette, palette);
    EXPECT_EQ(dest.m_nWidth, 6);
    EXPECT_EQ(dest.m_nPadding, 2);
    EXPECT_EQ(dest.m_nTransparent, 3);
    EXPECT_NE(dest.m_hMask, nullptr);
    // The source is back in its default state, so its destructor has nothing left that dest now
    // owns.
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.m_pPalette, nullptr);
    EXPECT_EQ(source.m_nTransparent, -1);
    EXPECT_EQ(source.m_nWidth, 0);
}

TEST_F(CamImageTest, ImageInfoColourCounts) {
    struct Case {
        int bitsPerPixel;
        int extended;
        int colors;
    };
    // The count is 2 to the power of the depth, plus one when extended colours are set, so 8 bits
    // give 256 or 257. Depths above 24 are held at 1 << 24, which also keeps 32 from being used as
    // a shift count.
    for (const Case& c :
         {Case{1, 0, 2}, Case{8, 0, 256}, Case{8, 1, 257}, Case{24, 0, 1 << 24}, Case{32, 0, 1 << 24}}) {
        CamImageHeader header;
        header.m_nFormat = CAM_IMAGE_GIF;
        header.m_nBitsPerPixel = c.bitsPerPixel;
        header.m_bExtendedColors = c.extended;
        header.m_nWidth = 7;
        header.m_nHeight = 9;
        header.m_nFrameCount = 3;
        header.m_dwBackground = 0x123456;
        CamImageInfo info;
        info.Assign(header);
        EXPECT_EQ(info.m_nColors, c.colors);
        EXPECT_EQ(info.m_nFormat, CAM_IMAGE_GIF);
        EXPECT_EQ(info.m_nWidth, 7);
        EXPECT_EQ(info.m_nHeight, 9);
        EXPECT_EQ(info.m_nFrameCount, 3);
        EXPECT_EQ(info.m_dwBackground, 0x123456u);
        EXPECT_EQ(info.m_nOne, 1);
        // The test does not delete this array itself; it leaves the buffer to Reset, which must
        // clear the pointer.
        info.m_pBuffer = new BYTE[16];
        info.Reset();
        EXPECT_EQ(info.m_pBuffer, nullptr);
        EXPECT_EQ(info.m_nColors, 0);
        // Reset restores a marker with all bits set and not 0, which would be a valid black.
        EXPECT_EQ(info.m_dwBackground, 0xFFFFFFFFu);
        EXPECT_EQ(info.m_nUnused1, -1);
    }
}

TEST_F(CamImageTest, RecordDefaults) {
    const CamImageHeader header;
    EXPECT_EQ(header.m_nOne, 1);
    EXPECT_EQ(header.m_nUnused1, -1);
    EXPECT_EQ(header.m_nUnused2, -1);
    EXPECT_EQ(header.m_nFrameCount, 0);
    const CamFrameInfo info;
    // -1 stands for no transparent colour, since 0 is a valid palette index.
    EXPECT_EQ(info.m_nTransparent, -1);
    EXPECT_EQ(info.m_pPalette, nullptr);
    CamDecodeTarget target;
    // The default disposal is 1 and not 0, so clearing the record to zero bytes would not be a
    // correct Reset. The values set next all differ from their defaults to make Reset's work
    // visible.
    EXPECT_EQ(target.m_nDisposal, 1);
    target.m_nDelay = 5;
    target.m_nDisposal = 3;
    target.m_bUserInput = 1;
    target.m_rcFrame = CamRect(1, 2, 3, 4);
    target.Reset();
    EXPECT_EQ(target.m_nDelay, 0);
    EXPECT_EQ(target.m_nDisposal, 1);
    EXPECT_EQ(target.m_bUserInput, 0);
    EXPECT_EQ(target.m_rcFrame, CamRect(0, 0, 0, 0));
}

}  // namespace
