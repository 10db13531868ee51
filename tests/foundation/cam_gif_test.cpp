/*
 * Checks the GIF decoder in three ways: against giflib reading the same file, against pixels that
 * the tests encoded themselves, and against exact error values for damaged files. Files come from
 * giflib's encoder or, for layouts it does not write, from a builder that puts blocks and codes
 * together by hand. A test opens the file first, which indexes its frames, then reads one frame's
 * information and decodes that frame into a buffer filled with a marker value. Errors are caught
 * and turned into values, so expected failures and successes go through the same comparisons.
 */
#include "foundation/cam_gif_decoder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/gif_fixtures.h"
#include "tests/foundation/image_test_support.h"

namespace {

using gif_fixtures::Builder;
using gif_fixtures::Bytes;
using gif_fixtures::CodeWriter;
using gif_fixtures::Frame;
using gif_fixtures::LzwEncode;
using gif_fixtures::LzwOptions;
using gif_fixtures::MakeFrame;
using gif_fixtures::MakePalette;
using gif_fixtures::MakePixels;
using gif_fixtures::Oracle;
using gif_fixtures::Palette;
using gif_fixtures::Picture;
using image_test::kNothing;
using image_test::Raised;
using image_test::RaisedBy;

// Fills destination buffers before a decode, so that skipped rows and row padding can be checked
// as well as the written pixels.
constexpr std::uint8_t kUntouched = 0xEE;

// The first number is the same in all these errors; place and code tell the individual failures
// apart.
Raised BadGif(DWORD place, DWORD code) { return {ERR_CAM_BAD_GIF, {38003, place, code}}; }
// Running out of data carries no location numbers, so the tests tell such failures apart by which
// call raised them.
const Raised kPastEnd{ERR_CAM_READ_PAST_END, {0, 0, 0}};

// A decoder open on its own copy of a file.
struct OpenGif {
    // The stream is attached to the member, not to the parameter, which has been moved from by
    // then.
    explicit OpenGif(Bytes file) : bytes(std::move(file)) {
        stream.Attach(bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // Hands back whatever Open raised as a value, kNothing on success. It may be called again on
    // the same object, as the Close test does.
    Raised Open() {
        return RaisedBy([&] { decoder.Open(&stream, &header); });
    }

    // Declared before the stream and the decoder, so the buffer is built before them and destroyed
    // after them.
    Bytes bytes;
    CamMemoryStream stream;
    CamGifDecoder decoder;
    CamImageHeader header;
};

// One frame decoded through the primitives into a plain buffer of destWidth x destHeight
// (row padding pad), everything else left kUntouched.
struct Decoded {
    // The palette and destination pointers in here serve the calls inside DecodeInto. Afterwards,
    // read the palette and pixels from the members below instead of through these pointers.
    CamFrameInfo info;
    CamPaletteBlock palette{};
    // Stays empty when reading the frame information raised, because the buffer is sized from that
    // information.
    Bytes pixels;
    // The error of whichever step failed first, reading the information or decoding.
    Raised raised;
};

// Runs the two decoder steps in their required order. Without a clip the whole frame is decoded,
// and a negative destination size means the size of the clip, so the default call gives the frame
// unscaled and without padding, directly comparable with a raster.
Decoded DecodeInto(OpenGif& gif, int index, const CamRect* clip = nullptr, int destWidth = -1, int destHeight = -1,
                   int pad = 0) {
    Decoded out;
    // Must be set before ReadFrameInfo, which fills the palette through this pointer.
    out.info.m_pPalette = &out.palette;
    out.raised = RaisedBy([&] { gif.decoder.ReadFrameInfo(&gif.stream, &out.info, index); });
    if (out.raised != kNothing) return out;
    // The default clip can be set only now, since ReadFrameInfo supplies the frame rectangle. A
    // caller's clip is in image coordinates, not relative to the frame.
    out.info.m_rcClip = clip ? *clip : out.info.m_rcFrame;
    if (destWidth < 0) destWidth = out.info.m_rcClip.Width();
    if (destHeight < 0) destHeight = out.info.m_rcClip.Height();
    // Each row takes destWidth + pad bytes: 37 x 23 with a padding of 3 needs 40 * 23 = 920.
    out.pixels.assign(static_cast<std::size_t>(destWidth + pad) * static_cast<std::size_t>(destHeight), kUntouched);
    out.info.m_pDestBits = out.pixels.data();
    out.info.m_nDestWidth = destWidth;
    out.info.m_nDestHeight = destHeight;
    out.info.m_nDestPadding = pad;
    out.raised = RaisedBy([&] { gif.decoder.DecodeFrame(&gif.stream, &out.info, index); });
    return out;
}

// Nearest-neighbour sampling of a frame's raster, as the decoder scales.
Bytes Sample(const Bytes& raster, int frameWidth, const CamRect& visible, int destWidth, int destHeight, int pad) {
    // The padding bytes are never assigned below, so a decoder that wrote into them would fail the
    // comparison.
    Bytes out(static_cast<std::size_t>(destWidth + pad) * static_cast<std::size_t>(destHeight), kUntouched);
    // 64-bit because the products below can pass 32 bits: row 119999 of 120000 over 40000 source
    // rows gives 4,799,960,000.
    const std::int64_t vw = visible.Width();
    const std::int64_t vh = visible.Height();
    for (std::int64_t y = 0; y < destHeight; ++y) {
        // Multiplying before dividing keeps the fraction until the end, and the division cuts
        // downward. Enlarging 90 rows to 181, destination rows 0 to 2 take source row 0 and row 3
        // takes 3 * 90 / 181 = 1.
        const std::int64_t row = visible.top + y * vh / destHeight;
        for (std::int64_t x = 0; x < destWidth; ++x) {
            const std::int64_t column = visible.left + x * vw / destWidth;
            // The raster has no padding and is as wide as the whole frame, even when only part of
            // it is visible; the destination has its own row length.
            out[static_cast<std::size_t>(y * (destWidth + pad) + x)] =
                raster[static_cast<std::size_t>(row * frameWidth + column)];
        }
    }
    return out;
}

// Keeps only the colours of the entries in use, so flags and leftover entries do not affect
// comparisons. A block with no entries gives an empty palette, which is how a missing global table
// compares equal.
Palette PaletteOf(const CamPaletteBlock& block) {
    Palette palette;
    for (int i = 0; i < block.palNumEntries; ++i) {
        const ce::PALETTEENTRY& e = block.palPalEntry[i];
        palette.push_back({e.peRed, e.peGreen, e.peBlue});
    }
    return palette;
}

class CamGifTest : public image_test::LibTest {
protected:
    // Every frame of the file against giflib: rectangle, flags, palette, control data, pixels.
    void ExpectAgreesWithGiflib(const Bytes& file) {
        const Oracle oracle = gif_fixtures::SlurpWithGiflib(file);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
        ASSERT_TRUE(oracle.ok);
        OpenGif gif(file);
        ASSERT_EQ(gif.Open(), kNothing);
        EXPECT_EQ(gif.header.m_nFormat, CAM_IMAGE_GIF);
        EXPECT_EQ(gif.header.m_nWidth, oracle.width);
        EXPECT_EQ(gif.header.m_nHeight, oracle.height);
        EXPECT_EQ(gif.header.m_nBitsPerPixel, 8);
        EXPECT_EQ(gif.header.m_nOne, 1);
        EXPECT_EQ(PaletteOf(gif.header.m_Palette), oracle.global);
        // Must stop here on a mismatch, because the loop below uses the decoder's count to index
        // giflib's images.
        ASSERT_EQ(gif.header.m_nFrameCount, static_cast<int>(oracle.images.size()));
        for (int i = 0; i < gif.header.m_nFrameCount; ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i);
            const gif_fixtures::OracleImage& image = oracle.images[static_cast<std::size_t>(i)];
            const Decoded decoded = DecodeInto(gif, i);
            ASSERT_EQ(decoded.raised, kNothing);
            const CamRect& rect = decoded.info.m_rcFrame;
            // giflib gives a position and a size; the rectangle's right and bottom are one past
            // the last pixel, so they are the sums.
            EXPECT_EQ(rect, CamRect(image.left, image.top, image.left + image.width, image.top + image.height));
            EXPECT_EQ(decoded.info.m_bInterlaced != 0, image.interlaced);
            EXPECT_EQ(decoded.info.m_nBytesPerPixel, 1);
            // A frame without its own table falls back to the global one.
            EXPECT_EQ(PaletteOf(decoded.palette), image.local.empty() ? oracle.global : image.local);
            // The version number that Windows logical palettes carry.
            EXPECT_EQ(decoded.palette.palVersion, 0x300);
            if (image.hasControl) {
                // Delays are compared in the file's own units, without conversion.
                EXPECT_EQ(decoded.info.m_nDelay, image.control.DelayTime);
                EXPECT_EQ(decoded.info.m_nDisposal, image.control.DisposalMode);
                EXPECT_EQ(decoded.info.m_bUserInput != 0, image.control.UserInputFlag);
                EXPECT_EQ(decoded.info.m_nTransparent, image.control.TransparentColor);
            } else {
                // With no control block the delay is 100 rather than 0, and transparency is -1,
                // since 0 is a valid colour index.
                EXPECT_EQ(decoded.info.m_nDelay, 100);
                EXPECT_EQ(decoded.info.m_nDisposal, 0);
                EXPECT_EQ(decoded.info.m_nTransparent, -1);
            }
            // The raster is in display order, so this also checks that interlaced rows were put
            // back in place.
            EXPECT_EQ(decoded.pixels, image.raster);
        }
    }
};

// One frame covering the whole screen. The background index 1 needs at least two colours, which is
// the smallest count used.
Picture StaticPicture(int width, int height, int colors, unsigned seed, bool interlaced = false) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.global = MakePalette(colors, seed);
    picture.background = 1;
    picture.frames.push_back(MakeFrame(0, 0, width, height, colors, seed));
    picture.frames.back().interlaced = interlaced;
    return picture;
}

// Four frames that differ in the things a decoder could carry over from one to the next: size,
// position, palette, interlacing and control data.
Picture Animation() {
    Picture picture;
    picture.width = 100;
    picture.height = 80;
    picture.global = MakePalette(16, 3);
    picture.background = 2;
    Frame first = MakeFrame(0, 0, 100, 80, 16, 4);
    first.control = true;
    first.disposal = 1;
    first.delay = 10;
    // Smaller than the screen and away from the origin, with its own 8-colour table while the
    // global one has 16.
    Frame second = MakeFrame(10, 5, 40, 30, 8, 5);
    second.local = MakePalette(8, 6);
    second.control = true;
    second.disposal = 2;
    second.delay = 25;
    second.transparent = 3;
    second.userInput = true;
    Frame third = MakeFrame(50, 40, 50, 40, 64, 7);
    third.local = MakePalette(64, 8);
    third.interlaced = true;
    third.control = true;
    third.disposal = 3;
    // Index 0 is transparent here, which must not be confused with having no transparent index.
    third.transparent = 0;
    third.delay = 300;
    // A single pixel in the bottom right corner. The frame before it has a delay of 300, so a
    // control block wrongly kept would show.
    Frame fourth = MakeFrame(99, 79, 1, 1, 2, 9);  // no control block: the defaults
    fourth.local = MakePalette(2, 10);
    picture.frames = {first, second, third, fourth};
    return picture;
}

TEST_F(CamGifTest, AgreesWithGiflib) {
    struct Case {
        std::string name;
        Picture picture;
    };
    std::vector<Case> cases = {
        {"static", StaticPicture(61, 37, 256, 1)},
        {"animation with local palettes and control blocks", Animation()},
        {"large, with clear codes", StaticPicture(480, 300, 256, 11)},
    };
    for (int colors = 4; colors <= 256; colors *= 2) {
        // Minimum code sizes 2 (4 colours) to 8 (256 colours).
        cases.push_back(
            {"min code size for " + std::to_string(colors) + " colours", StaticPicture(53, 41, colors, 12)});
    }
    // GIF uses a minimum code size of 2 even for two colours, although one bit would hold the
    // indices.
    cases.push_back({"two colours", StaticPicture(20, 20, 2, 13)});
    // Interlaced rows come in passes starting at rows 0, 4, 2 and 1 with steps of 8, 8, 4 and 2.
    // Short frames leave passes empty: with 5 rows the order is 0, 4, 2, 1, 3, and with 2 rows the
    // middle passes have none.
    for (int height : {1, 2, 3, 4, 5, 8, 9, 17, 33}) {
        cases.push_back({"interlaced, " + std::to_string(height) + " rows", StaticPicture(13, height, 16, 14, true)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = gif_fixtures::EncodeWithGiflib(c.picture);
        ASSERT_FALSE(file.empty());
        // The fixture is sound: giflib gives back the pixels put in, in display order.
        const Oracle oracle = gif_fixtures::SlurpWithGiflib(file);
        ASSERT_EQ(oracle.images.size(), c.picture.frames.size());
        for (std::size_t i = 0; i < oracle.images.size(); ++i) {
            // Checked before the decoder is involved, so a wrong fixture is not reported as a
            // decoding error.
            ASSERT_EQ(oracle.images[i].raster, c.picture.frames[i].pixels) << "frame " << i;
        }
        ExpectAgreesWithGiflib(file);
    }
}

// giflib's encoder clears a full table; these streams keep 12-bit codes with a frozen table,
// never sending a clear code at all.
TEST_F(CamGifTest, FullTableWithoutAClearCode) {
    struct Case {
        int colors;
        int minCodeSize;
        int width, height;
    };
    // The pictures must be large enough to use up all 4096 codes. With 256 colours the first free
    // code is 258, so 3838 entries have to be added, and 200 x 150 pixels provide enough codes for
    // that.
    for (const Case& c : {Case{256, 8, 200, 150}, Case{4, 2, 300, 300}, Case{16, 4, 250, 200}}) {
        SCOPED_TRACE(testing::Message() << c.colors << " colours");
        const Palette palette = MakePalette(c.colors, 21);
        const Bytes pixels = MakePixels(c.width, c.height, c.colors, 22);
        int fills = 0;
        const Bytes data = LzwEncode(pixels, c.minCodeSize, {.initialClear = false, .clearWhenFull = false}, &fills);
        // Without this check a smaller picture would quietly test only the growing table.
        ASSERT_GE(fills, 1) << "the table must fill up";
        const Bytes file =
            Builder().Header(c.width, c.height, palette).Image(0, 0, c.width, c.height, data).Trailer().bytes();
        // The fixture is sound: giflib reads back what was written.
        const Oracle oracle = gif_fixtures::SlurpWithGiflib(file);
        ASSERT_TRUE(oracle.ok);
        ASSERT_EQ(oracle.images.at(0).raster, pixels);
        ExpectAgreesWithGiflib(file);
    }
}

// A control block belongs to the next image, whatever comment or application blocks come
// between; animation tools put their loop block there, before the first image.
TEST_F(CamGifTest, ControlBlockPassesLoopAndCommentBlocks) {
    Picture picture = Animation();
    // Puts both kinds of block between the control block and its image.
    picture.frames[0].loopAfterControl = true;
    picture.frames[0].commentAfterControl = true;
    picture.frames[1].commentAfterControl = true;
    const Bytes file = gif_fixtures::EncodeWithGiflib(picture);
    ASSERT_FALSE(file.empty());
    ExpectAgreesWithGiflib(file);

    // Repeats the check with the literal values from Animation, so it does not depend on how
    // giflib attaches control blocks.
    OpenGif gif(file);
    ASSERT_EQ(gif.Open(), kNothing);
    const Decoded first = DecodeInto(gif, 0);
    ASSERT_EQ(first.raised, kNothing);
    EXPECT_EQ(first.info.m_nDelay, 10);
    EXPECT_EQ(first.info.m_nDisposal, 1);
    const Decoded second = DecodeInto(gif, 1);
    ASSERT_EQ(second.raised, kNothing);
    EXPECT_EQ(second.info.m_nDelay, 25);
    EXPECT_EQ(second.info.m_nDisposal, 2);
    // Compared with exactly 1 here, where the giflib comparison accepts any non-zero value.
    EXPECT_EQ(second.info.m_bUserInput, 1);
    EXPECT_EQ(second.info.m_nTransparent, 3);
    EXPECT_EQ(second.pixels, picture.frames[1].pixels);
}

// Block orders giflib will not write: which control data the one image gets.
TEST_F(CamGifTest, WhichBlocksTakeThePendingControlBlock) {
    const Palette palette = MakePalette(4, 41);
    const Bytes pixels = MakePixels(8, 8, 4, 42);
    const Bytes data = LzwEncode(pixels, 2);
    // 12 bytes of text grid and colours, then the text "hi".
    const std::initializer_list<std::uint8_t> plainText = {0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0,
                                                           8,    8,    1,  0, 2, 'h', 'i', 0};
    struct Case {
        const char* name;
        // Adds the blocks that stand between the first control block and the image.
        std::function<void(Builder&)> between;
        int delay;  // 100: the defaults, no control data
        int transparent;
    };
    // The result shows what became of the first control block: 35 and 3 if it reached the image,
    // 60 and -1 if a later one replaced it, 100 and -1 if the text block used it up.
    const Case cases[] = {
        {"loop then comment", [](Builder& b) { b.Loop(0).Comment("made by a tool"); }, 35, 3},
        {"comment then loop", [](Builder& b) { b.Comment("c").Loop(5); }, 35, 3},
        {"a later control block replaces it", [](Builder& b) { b.Loop(0).Control(0, false, 60, -1); }, 60, -1},
        {"a plain text block takes it", [&](Builder& b) { b.Raw(plainText); }, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder builder;
        builder.Header(8, 8, palette).Control(2, false, 35, 3);
        c.between(builder);
        OpenGif gif(builder.Image(0, 0, 8, 8, data).Trailer().bytes());
        ASSERT_EQ(gif.Open(), kNothing);
        ASSERT_EQ(gif.header.m_nFrameCount, 1);
        const Decoded decoded = DecodeInto(gif, 0);
        ASSERT_EQ(decoded.raised, kNothing);
        EXPECT_EQ(decoded.info.m_nDelay, c.delay);
        EXPECT_EQ(decoded.info.m_nTransparent, c.transparent);
        EXPECT_EQ(decoded.pixels, pixels);
    }
}

// Streams giflib will not write, decoded against the pixels put in.
TEST_F(CamGifTest, OwnCodeStreams) {
    const Palette global16 = MakePalette(16, 31);
    const Bytes pixels = MakePixels(24, 10, 16, 32);
    const Bytes pixels256 = MakePixels(40, 30, 256, 33);
    struct Case {
        std::string name;
        Bytes file;
        Bytes expected;
        int width;
    };
    // Both streams are encoded with a minimum code size of 4. In the first the size byte says 0,
    // and the 16-colour global table supplies the 4 bits instead. In the second the table must be
    // ready before any clear code has arrived.
    std::vector<Case> cases = {
        {"minimum code size byte 0 takes the global table bits",
         Builder()
             .Header(24, 10, global16)
             .Image(0, 0, 24, 10, LzwEncode(pixels, 4, {.sizeByte = 0}))
             .Trailer()
             .bytes(),
         pixels, 24},
        {"no clear code at the start",
         Builder()
             .Header(24, 10, global16)
             .Image(0, 0, 24, 10, LzwEncode(pixels, 4, {.initialClear = false}))
             .Trailer()
             .bytes(),
         pixels, 24},
    };
    // The pixels are still 8-bit, but the clear code is 1 << min, so with 9 it is 512 and the
    // first codes are 10 bits wide. With 11 the first codes already have the full 12 bits; size 12
    // is refused, as the Failures test shows.
    for (int min = 9; min <= 11; ++min) {
        cases.push_back({"minimum code size " + std::to_string(min),
                         Builder()
                             .Header(40, 30, MakePalette(256, 34))
                             .Image(0, 0, 40, 30, LzwEncode(pixels256, min))
                             .Trailer()
                             .bytes(),
                         pixels256, 40});
    }
    // An interlaced 4-row frame holds rows 0, 2, 1, 3 in that order.
    cases.push_back(
        {"interlaced 4 rows",
         Builder().Header(1, 4, global16).Image(0, 0, 1, 4, LzwEncode({0, 2, 1, 3}, 4), {}, true).Trailer().bytes(),
         Bytes{0, 1, 2, 3}, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGif gif(c.file);
        ASSERT_EQ(gif.Open(), kNothing);
        const Decoded decoded = DecodeInto(gif, 0);
        EXPECT_EQ(decoded.raised, kNothing);
        EXPECT_EQ(decoded.pixels, c.expected);
    }
}

// The same code stream cut into sub-blocks of other lengths: the reader takes several bytes
// at once inside a sub-block and single bytes near its end, so every length up to a word and
// past it, and a cut inside a code, must read the same codes.
TEST_F(CamGifTest, SubBlockLengthsDoNotChangeTheCodes) {
    // The minimum code size byte, then the sub-blocks' bytes cut again by the lengths given in
    // turn; the closing 0-length sub-block after them.
    const auto recut = [](const Bytes& data, const std::vector<int>& lengths) {
        Bytes codes;
        // Byte 0 is the code size, so the walk starts at 1. Each data[i] is a sub-block length,
        // and 1 + data[i] steps over it and its bytes to the next length.
        for (std::size_t i = 1; i < data.size() && data[i] != 0; i += 1 + data[i]) {
            codes.insert(codes.end(), data.begin() + static_cast<std::ptrdiff_t>(i + 1),
                         data.begin() + static_cast<std::ptrdiff_t>(i + 1 + data[i]));
        }
        Bytes out{data[0]};
        // The lengths are used in rotation and the last sub-block takes what is left: 20 code
        // bytes cut by {6, 10} give 6, 10 and 4.
        for (std::size_t at = 0, k = 0; at < codes.size(); ++k) {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(lengths[k % lengths.size()]),
                                                        codes.size() - at);
            // The length has to fit one byte and must not be 0, which would end the data early, so
            // the lists may hold 1 to 255 only.
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                       codes.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        }
        out.push_back(0);
        return out;
    };
    struct Shape {
        int width, height, colors, minCodeSize;
    };
    // Values on both sides of 8 and 16 and up to the largest sub-block. The mixed lists make the
    // position within a word change from one sub-block to the next.
    const std::vector<std::vector<int>> cuts = {{1},  {2},  {3},      {5},        {7},       {8},
                                                {9},  {15}, {16},     {17},       {254},     {1, 8, 2, 9, 7, 255},
                                                {6, 10}, {255, 1}};
    // A one-column picture is included, so that almost every code that stands for several pixels
    // crosses a row end.
    for (const Shape& shape : {Shape{37, 23, 256, 8}, Shape{1, 40, 4, 2}, Shape{61, 7, 16, 4}, Shape{200, 90, 256, 8}}) {
        const Palette palette = MakePalette(shape.colors, 51);
        const Bytes pixels = MakePixels(shape.width, shape.height, shape.colors, 52);
        const Bytes data = LzwEncode(pixels, shape.minCodeSize);
        for (const std::vector<int>& lengths : cuts) {
            SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height << ", first length "
                                            << lengths[0] << " of " << lengths.size());
            OpenGif gif(Builder()
                            .Header(shape.width, shape.height, palette)
                            .Image(0, 0, shape.width, shape.height, recut(data, lengths))
                            .Trailer()
                            .bytes());
            ASSERT_EQ(gif.Open(), kNothing);
            const Decoded decoded = DecodeInto(gif, 0);
            EXPECT_EQ(decoded.raised, kNothing);
            EXPECT_EQ(decoded.pixels, pixels);
        }
    }
}

// Scaled and clipped decodes against nearest-neighbour sampling of giflib's raster.
TEST_F(CamGifTest, ScaledAndClippedDecodesSampleGiflibsRaster) {
    Picture picture;
    picture.width = 120;
    picture.height = 90;
    picture.global = MakePalette(64, 41);
    // The second frame covers (17,9) to (94,70), so a clip given in image coordinates has to be
    // shifted before it selects the right pixels.
    picture.frames = {MakeFrame(0, 0, 120, 90, 64, 42), MakeFrame(17, 9, 77, 61, 64, 43)};
    picture.frames[1].interlaced = true;
    const Bytes file = gif_fixtures::EncodeWithGiflib(picture);
    const Oracle oracle = gif_fixtures::SlurpWithGiflib(file);
    ASSERT_TRUE(oracle.ok);

    struct Case {
        CamRect clip;  // image coordinates
        int width, height, pad;
    };
    const Case cases[] = {
        {{0, 0, 120, 90}, 60, 45, 0},     // halved
        {{0, 0, 120, 90}, 37, 23, 3},     // odd reduction with padding
        {{0, 0, 120, 90}, 250, 181, 2},   // enlarged
        {{20, 10, 50, 40}, 30, 30, 0},    // clipped, same size
        {{20, 10, 50, 40}, 5, 90, 1},     // clipped, squeezed and stretched
        {{-50, -50, 30, 25}, 11, 7, 0},   // clip reaching outside the image
        {{100, 80, 400, 400}, 13, 9, 0},  // the bottom right corner
        {{60, 0, 61, 90}, 1, 90, 3},      // one column
        {{0, 45, 120, 46}, 120, 1, 0},    // one row
    };
    // One decoder serves all the decodes, so each must work whatever was decoded before it,
    // including going back from the interlaced frame's data to the same data again.
    OpenGif gif(file);
    ASSERT_EQ(gif.Open(), kNothing);
    for (int frame = 0; frame < 2; ++frame) {
        const gif_fixtures::OracleImage& image = oracle.images[static_cast<std::size_t>(frame)];
        const CamRect frameRect(image.left, image.top, image.left + image.width, image.top + image.height);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "frame " << frame << " clip " << c.clip.left << "," << c.clip.top << "," << c.clip.right
                         << "," << c.clip.bottom << " to " << c.width << "x" << c.height << " pad " << c.pad);
            CamRect visible;
            // Skips a clip that misses the frame, such as the corner case with the second frame,
            // which ends at column 94. That situation has its own test below.
            if (!visible.Intersect(frameRect, c.clip)) continue;
            // Moves the visible part into frame coordinates. The clip reaching to (30,25) leaves
            // (17,9,30,25) of the second frame, which becomes (0,0,13,16). That part alone, not
            // the whole clip, is stretched over the destination.
            visible.Offset(-frameRect.left, -frameRect.top);
            const Decoded decoded = DecodeInto(gif, frame, &c.clip, c.width, c.height, c.pad);
            ASSERT_EQ(decoded.raised, kNothing);
            EXPECT_EQ(decoded.pixels, Sample(image.raster, image.width, visible, c.width, c.height, c.pad));
        }
    }
}

TEST_F(CamGifTest, TenVisibleColumnsToFive) {
    const Bytes file = Builder()
                           .Header(10, 1, MakePalette(16, 1))
                           .Image(0, 0, 10, 1, LzwEncode({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4))
                           .Trailer()
                           .bytes();
    OpenGif gif(file);
    ASSERT_EQ(gif.Open(), kNothing);
    const CamRect clip(0, 0, 10, 1);
    // Written out by hand, so it does not rely on Sample: destination column x takes source column
    // x * 10 / 5.
    EXPECT_EQ(DecodeInto(gif, 0, &clip, 5, 1).pixels, (Bytes{0, 2, 4, 6, 8}));
}

// Row and column positions past 2^32 in their products.
TEST_F(CamGifTest, LargeScalingProducts) {
    struct Case {
        int width, height, destWidth, destHeight;
    };
    // The last position multiplies 119999 by 40000, about 4.8 billion, which is more than 2^32.
    // One case does it for rows, the other for columns.
    for (const Case& c : {Case{1, 40000, 1, 120000}, Case{40000, 1, 120000, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Picture picture;
        picture.width = c.width;
        picture.height = c.height;
        picture.global = MakePalette(256, 51);
        Frame frame;
        frame.width = c.width;
        frame.height = c.height;
        // Runs of seven equal pixels, wrapping after 255, so a position that went wrong by a wide
        // margin lands on another value nearly everywhere.
        for (int i = 0; i < c.width * c.height; ++i) frame.pixels.push_back(static_cast<std::uint8_t>(i / 7));
        picture.frames = {frame};
        const Bytes file = gif_fixtures::EncodeWithGiflib(picture);
        OpenGif gif(file);
        ASSERT_EQ(gif.Open(), kNothing);
        const CamRect all(0, 0, c.width, c.height);
        const Decoded decoded = DecodeInto(gif, 0, &all, c.destWidth, c.destHeight);
        ASSERT_EQ(decoded.raised, kNothing);
        EXPECT_EQ(decoded.pixels, Sample(frame.pixels, c.width, all, c.destWidth, c.destHeight, 0));
    }
}

TEST_F(CamGifTest, HeaderAndBackground) {
    struct Case {
        std::string name;
        Bytes file;
        DWORD background;
        int colors;
    };
    // Every component is different, so swapped channels or a wrong index would give another
    // number. Index 2 is {7, 8, 9}, which reads 0x090807 with red in the low byte. An index
    // outside the table, or no global table at all, gives white, even when the image has a local
    // table.
    const Palette four = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    const Bytes data = LzwEncode({0}, 2);
    const std::vector<Case> cases = {
        {"index inside the table", Builder().Header(3, 4, four, 2).Image(0, 0, 1, 1, data).Trailer().bytes(), 0x090807,
         4},
        {"index outside the table", Builder().Header(3, 4, four, 7).Image(0, 0, 1, 1, data).Trailer().bytes(), 0xFFFFFF,
         4},
        {"no global table", Builder().Header(3, 4, {}, 0).Image(0, 0, 1, 1, data, four).Trailer().bytes(), 0xFFFFFF, 0},
        {"GIF87a", Builder().Header(3, 4, four, 0, "GIF87a").Image(0, 0, 1, 1, data).Trailer().bytes(), 0x030201, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGif gif(c.file);
        ASSERT_EQ(gif.Open(), kNothing);
        EXPECT_EQ(gif.header.m_dwBackground, c.background);
        EXPECT_EQ(gif.header.m_Palette.palNumEntries, c.colors);
        EXPECT_EQ(gif.header.m_nWidth, 3);
        EXPECT_EQ(gif.header.m_nHeight, 4);
        EXPECT_EQ(gif.header.m_nFrameCount, 1);
        EXPECT_EQ(gif.header.m_bExtendedColors, 0);
    }
}

// Every id the decoder raises, with its location numbers.
TEST_F(CamGifTest, Failures) {
    const Palette four = MakePalette(4, 61);
    const Bytes one = LzwEncode({1}, 2);
    // The signature and screen fields take 13 bytes and the four colours another 12. The cut at 10
    // therefore falls inside the screen fields and the cut at 16 inside the colour table.
    const Bytes good = Builder().Header(2, 2, four).Image(0, 0, 2, 2, LzwEncode({0, 1, 2, 3}, 2)).Trailer().bytes();
    // Only the first six bytes change, so nothing but the signature can cause the failure.
    auto withSignature = [&](const char* signature) {
        Bytes file = good;
        std::copy(signature, signature + 6, file.begin());
        return file;
    };
    // With a minimum code size of 2, codes 0 to 3 are colours, 4 clears, 5 ends and 6 is the first
    // table entry. After 4 and 1 the highest code allowed is 6, so 7 is an error; 6 straight after
    // the clear has no earlier code to build on.
    auto codes = [](std::initializer_list<int> list) {
        CodeWriter writer(2);
        for (int code : list) writer.Put(code);
        return writer.Finish();
    };
    struct Case {
        std::string name;
        Bytes file;
        Raised open;
        Raised decode;  // of frame 0, when Open succeeded
        int frames;
    };
    // Block structure is checked by Open, image data only by decoding, so a file with broken data
    // still counts its frame. The bytes {2, 9, 0x44} announce nine bytes and hold one. In {2, 1,
    // 0x84} the 3-bit codes are 4 and 0, then two bits are left over, and the search for more data
    // runs off the file. An unknown block is an error before the first image, but afterwards it
    // only ends the count.
    const std::vector<Case> cases = {
        {"GIF88a", withSignature("GIF88a"), BadGif(33, 1), kNothing, 0},
        {"GIF89b", withSignature("GIF89b"), BadGif(33, 1), kNothing, 0},
        {"GIF8 and nothing more", Bytes{'G', 'I', 'F', '8'}, kPastEnd, kNothing, 0},
        {"screen cut off", Bytes(good.begin(), good.begin() + 10), kPastEnd, kNothing, 0},
        {"global table cut off", Bytes(good.begin(), good.begin() + 16), kPastEnd, kNothing, 0},
        {"stray block before any image",
         Builder().Header(2, 2, four).Raw({0x99}).Image(0, 0, 1, 1, one).Trailer().bytes(), BadGif(33, 31), kNothing,
         0},
        {"stray block after an image ends the walk",
         Builder().Header(2, 2, four).Image(0, 0, 1, 1, one).Raw({0x99}).Image(0, 0, 1, 1, one).Trailer().bytes(),
         kNothing, kNothing, 1},
        {"no image", Builder().Header(2, 2, four).Trailer().bytes(), BadGif(33, 32), kNothing, 0},
        {"only a control block", Builder().Header(2, 2, four).Control(0, false, 5, -1).Trailer().bytes(),
         BadGif(33, 32), kNothing, 0},
        {"no trailer", Builder().Header(2, 2, four).bytes(), BadGif(33, 32), kNothing, 0},
        {"minimum code size 12",
         Builder().Header(2, 2, four).Image(0, 0, 2, 2, Bytes{12, 1, 0xFF, 0}).Trailer().bytes(), kNothing,
         BadGif(64, 3), 1},
        {"code beyond the table", Builder().Header(2, 2, four).Image(0, 0, 2, 2, codes({4, 1, 7, 5})).Trailer().bytes(),
         kNothing, BadGif(64, 1), 1},
        {"table code with nothing before it",
         Builder().Header(2, 2, four).Image(0, 0, 2, 2, codes({4, 6, 5})).Trailer().bytes(), kNothing, BadGif(64, 1),
         1},
        {"sub-block cut off", Builder().Header(2, 2, four).Image(0, 0, 2, 2, Bytes{2, 9, 0x44}).bytes(), kNothing,
         kPastEnd, 1},
        {"data without its closing sub-block",
         Builder().Header(2, 2, four).Image(0, 0, 2, 2, Bytes{2, 1, 0x84}).bytes(), kNothing, kPastEnd, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGif gif(c.file);
        EXPECT_EQ(gif.Open(), c.open);
        // Checked after failures too: a file that does not open must leave no frames behind.
        EXPECT_EQ(gif.decoder.FrameCount(), c.frames);
        if (c.open == kNothing) {
            EXPECT_EQ(DecodeInto(gif, 0).raised, c.decode);
        }
    }
}

TEST_F(CamGifTest, TruncatedFilesKeepTheFramesBeforeTheDamage) {
    const Palette global = MakePalette(16, 91);
    const Palette local = MakePalette(8, 92);
    const Bytes pixels0 = MakePixels(30, 20, 16, 93);
    const Bytes pixels1 = MakePixels(25, 25, 8, 94);
    Builder builder;
    builder.Header(40, 30, global).Control(1, false, 10, -1).Image(0, 0, 30, 20, LzwEncode(pixels0, 4));
    // Taken before the second control block is added, so it is that block's offset. The offsets
    // below are counted from here.
    const std::size_t second = builder.bytes().size();  // the second control block
    const Bytes data1 = LzwEncode(pixels1, 3);
    // The first cut lies 40 bytes into this data and has to fall well inside it.
    ASSERT_GT(data1.size(), 60u);
    builder.Control(2, false, 20, 3).Image(5, 5, 25, 25, data1, local).Trailer();
    // A control block takes 8 bytes.
    const std::size_t descriptor = second + 8;
    // The descriptor takes 10 bytes and the local table of eight colours 24; the code size byte
    // follows.
    const std::size_t codeSize = descriptor + 10 + 24;
    const Bytes& file = builder.bytes();

    struct Case {
        std::string name;
        std::size_t size;
        Raised frameInfo;  // of the second frame
        Raised decode;
    };
    // The cut at descriptor + 14 leaves four bytes of the local table. The cut at codeSize + 1
    // keeps the size byte but not the first sub-block length. In the last two cases reading the
    // frame information already fails, so no decode is tried.
    const std::vector<Case> cases = {
        {"inside the second image's data", codeSize + 40, kNothing, kPastEnd},
        {"right after the second image's code size", codeSize + 1, kNothing, kPastEnd},
        {"inside the second image's local table", descriptor + 14, kPastEnd, kNothing},
        {"inside the second image's descriptor", descriptor + 5, kPastEnd, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGif gif(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.size)));
        ASSERT_EQ(gif.Open(), kNothing);
        // The second frame is counted even when its descriptor is incomplete; the damage shows
        // only when that frame is read.
        EXPECT_EQ(gif.header.m_nFrameCount, 2);
        const Decoded first = DecodeInto(gif, 0);
        EXPECT_EQ(first.raised, kNothing);
        EXPECT_EQ(first.pixels, pixels0);
        EXPECT_EQ(first.info.m_nDelay, 10);
        const Decoded damaged = DecodeInto(gif, 1);
        EXPECT_EQ(damaged.raised, c.frameInfo == kNothing ? c.decode : c.frameInfo);
    }
    // Cut inside the first image: one frame, whose decode runs out.
    OpenGif cut(Bytes(file.begin(), file.begin() + 13 + 48 + 8 + 10 + 30));
    // The cut leaves 13 header bytes, 48 of palette, 8 of control block, 10 of descriptor and 30
    // of image data. The second image is gone completely, so only one frame is counted.
    ASSERT_EQ(cut.Open(), kNothing);
    EXPECT_EQ(cut.header.m_nFrameCount, 1);
    EXPECT_EQ(DecodeInto(cut, 0).raised, kPastEnd);
}

// After the end code or the closing sub-block no code is read; rows not reached keep what the
// bitmap held, and the row cut short keeps the line's earlier contents (zero at first).
TEST_F(CamGifTest, DataThatEndsEarly) {
    const Palette global = MakePalette(16, 71);
    const Bytes row0 = {1, 2, 3, 4, 5, 6, 7, 8};
    // Fewer pixels than the 8 x 4 frame holds; the encoder closes them with an end code.
    auto frame = [&](const Bytes& pixels) {
        return Builder().Header(8, 4, global).Image(0, 0, 8, 4, LzwEncode(pixels, 4)).Trailer().bytes();
    };
    // Writes no end code, so the decoder has to stop at the closing sub-block. Each code stands
    // for one pixel.
    auto literals = [&](std::initializer_list<int> codes) {
        CodeWriter writer(4);
        writer.Put(writer.Clear());
        for (int code : codes) writer.Put(code);
        return Builder().Header(8, 4, global).Image(0, 0, 8, 4, writer.Finish()).Trailer().bytes();
    };
    const Bytes rowAndAHalf = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A row the decoder never reached.
    const Bytes u(8, kUntouched);
    auto rows = [](std::initializer_list<Bytes> list) {
        Bytes all;
        for (const Bytes& r : list) all.insert(all.end(), r.begin(), r.end());
        return all;
    };
    struct Case {
        std::string name;
        Bytes file;
        Bytes expected;
    };
    // A row cut short is still written in full: after 9 to 12 the second row shows 5 to 8, left in
    // the line from the row above. In the sub-block case the clear code and fifteen literals make
    // 16 * 5 = 80 bits, exactly ten bytes, and only the last pixel keeps its old value, 8.
    const std::vector<Case> cases = {
        {"end code after a row and a half", frame(rowAndAHalf), rows({row0, Bytes{9, 10, 11, 12, 5, 6, 7, 8}, u, u})},
        // Fifteen literal 5-bit codes after the clear code fill whole bytes: no padding bits.
        {"closing sub-block after a row and a half", literals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
         rows({row0, Bytes{9, 10, 11, 12, 13, 14, 15, 8}, u, u})},
        {"end code inside the first row", frame({1, 2, 3}), rows({Bytes{1, 2, 3, 0, 0, 0, 0, 0}, u, u, u})},
        {"end code right after the first row", frame(row0), rows({row0, u, u, u})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGif gif(c.file);
        ASSERT_EQ(gif.Open(), kNothing);
        const Decoded decoded = DecodeInto(gif, 0);
        EXPECT_EQ(decoded.raised, kNothing);
        EXPECT_EQ(decoded.pixels, c.expected);
    }
}

TEST_F(CamGifTest, FramesOutsideTheIndexOrTheClip) {
    OpenGif gif(gif_fixtures::EncodeWithGiflib(Animation()));
    ASSERT_EQ(gif.Open(), kNothing);
    CamFrameInfo info;
    // A value no frame has, so any write to the structure by the two calls below would show.
    info.m_nDelay = 77;
    gif.decoder.ReadFrameInfo(&gif.stream, &info, 4);  // one past the last: nothing
    gif.decoder.ReadFrameInfo(&gif.stream, &info, -1);
    EXPECT_EQ(info.m_nDelay, 77);

    // Right and bottom are exclusive, so this clip ends exactly where the frame begins. Decoding
    // then succeeds without writing a single pixel.
    const CamRect outside(0, 0, 10, 5);  // frame 1 starts at (10, 5)
    Decoded decoded = DecodeInto(gif, 1, &outside, 4, 4);
    EXPECT_EQ(decoded.raised, kNothing);
    EXPECT_EQ(decoded.pixels, Bytes(16, kUntouched));
}

TEST_F(CamGifTest, NoMemoryForTheLineBuffer) {
    OpenGif gif(gif_fixtures::EncodeWithGiflib(StaticPicture(8, 8, 16, 81)));
    ASSERT_EQ(gif.Open(), kNothing);
    CamFrameInfo info;
    gif.decoder.ReadFrameInfo(&gif.stream, &info, 0);
    info.m_rcClip = info.m_rcFrame;
    Bytes pixels(64);
    info.m_pDestBits = pixels.data();
    info.m_nDestWidth = 8;
    info.m_nDestHeight = 8;
    // Set only after the frame information is read and the pixel buffer exists, so that
    // DecodeFrame is the call that meets the failure.
    image_test::FailNothrowAllocation(0);
    const Raised raised = RaisedBy([&] { gif.decoder.DecodeFrame(&gif.stream, &info, 0); });
    // Switched off before the result is checked, so that later allocations work again.
    image_test::FailNothrowAllocation(-1);
    EXPECT_EQ(raised, (Raised{ERR_CAM_NO_MEMORY, {38003, 63, 11}}));
}

TEST_F(CamGifTest, CloseForgetsTheFile) {
    OpenGif gif(gif_fixtures::EncodeWithGiflib(Animation()));
    ASSERT_EQ(gif.Open(), kNothing);
    EXPECT_EQ(gif.decoder.FrameCount(), 4);
    gif.decoder.Close();
    // Closing drops the index, so frame 0 now counts as out of range and ReadFrameInfo leaves the
    // structure as it was, without raising.
    EXPECT_EQ(gif.decoder.FrameCount(), 0);
    EXPECT_EQ(gif.decoder.Width(), 0);
    CamFrameInfo info;
    info.m_nDelay = 5;
    gif.decoder.ReadFrameInfo(&gif.stream, &info, 0);
    EXPECT_EQ(info.m_nDelay, 5);
    // Open again indexes afresh rather than appending.
    ASSERT_EQ(gif.Open(), kNothing);
    EXPECT_EQ(gif.decoder.FrameCount(), 4);
}

}  // namespace
