// The preview encoder hands its bands to a thread of its own when it can set the output's worst
// case aside, and encodes them in the caller's calls when it cannot: both write the same bytes,
// for every shape of band and count of bands, and an encoder left with bands to go stops cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "device/codecs/caps_kit.h"
#include "tests/capture/largest_new.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture whose every row differs, padded as the encoder takes it: the luma 16 wide, the
// chroma half of that.
struct Planes {
    int width, height, yWidth, cWidth, bands;
    Bytes y, cb, cr;
    Planes(int w, int h) : width(w), height(h), yWidth((w + 15) / 16 * 16), cWidth(yWidth / 2), bands((h + 15) / 16) {
        y.resize(static_cast<std::size_t>(yWidth) * bands * 16);
        cb.resize(static_cast<std::size_t>(cWidth) * bands * 8);
        cr.resize(cb.size());
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<std::uint8_t>((i * 7 + i / yWidth * 13) % 251);
        for (std::size_t i = 0; i < cb.size(); ++i) {
            cb[i] = static_cast<std::uint8_t>((i * 3 + i / cWidth * 29) % 253);
            cr[i] = static_cast<std::uint8_t>(255 - (i * 5 + i / cWidth * 17) % 247);
        }
    }
    // Band b's rows into the encoder.
    int Write(caps::BaselineEncoder& encoder, int b) const {
        const std::uint8_t* yr[16];
        const std::uint8_t* cbr[8];
        const std::uint8_t* crr[8];
        for (int r = 0; r < 16; ++r) yr[r] = y.data() + static_cast<std::size_t>(b * 16 + r) * yWidth;
        for (int r = 0; r < 8; ++r) {
            cbr[r] = cb.data() + static_cast<std::size_t>(b * 8 + r) * cWidth;
            crr[r] = cr.data() + static_cast<std::size_t>(b * 8 + r) * cWidth;
        }
        return encoder.WriteBand(yr, cbr, crr);
    }
};

// The JPEG of the planes; `inCalls` refuses the worst case's room, so the caller's calls encode.
Bytes Encode(const Planes& planes, bool inCalls, int quality = 75) {
    caps::BaselineEncoder encoder;
    // The room is three bytes a pixel: twice the luma refuses it, and leaves the 8 KB start that
    // the calls' output grows from, for a luma above 4 KB.
    if (inCalls) largest_new::FailAbove(planes.y.size() * 2);
    const int started = encoder.Start(planes.width, planes.height, quality);
    largest_new::FailAbove(0);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(encoder.BandsLeft(), planes.bands);
    for (int b = 0; b < planes.bands; ++b) EXPECT_EQ(planes.Write(encoder, b), 0) << "band " << b;
    Bytes jpeg;
    EXPECT_EQ(encoder.Finish(&jpeg), 0);
    return jpeg;
}

TEST(CapsEncoderTest, TheBandThreadWritesTheBytesOfTheCallersOwnEncode) {
    struct Shape {
        int width, height;
    };
    // One band, fewer bands than slots, exactly the slots, many; widths of one pixel, odd,
    // one over a block, and wide enough that the output outgrows its first room in calls.
    const Shape shapes[] = {{1296, 9}, {200, 20}, {96, 48}, {1, 300}, {17, 150}, {33, 131}, {320, 240}, {649, 487}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height);
        const Planes planes(shape.width, shape.height);
        ASSERT_GT(planes.y.size(), 4096u);
        const Bytes threaded = Encode(planes, false);
        const Bytes inCalls = Encode(planes, true);
        ASSERT_GT(threaded.size(), 600u);
        EXPECT_EQ(threaded, inCalls);
        // The preview's fixed header, then the scan up to EOI.
        EXPECT_EQ(threaded[0], 0xFF);
        EXPECT_EQ(threaded[1], 0xD8);
        EXPECT_EQ(threaded[threaded.size() - 2], 0xFF);
        EXPECT_EQ(threaded.back(), 0xD9);
    }
    // A quality that makes the scan larger than the picture's own bytes still fits the room.
    const Planes noisy(160, 128);
    EXPECT_EQ(Encode(noisy, false, 100), Encode(noisy, true, 100));
}

TEST(CapsEncoderTest, TheBandsAreCountedAndAnEncoderLeftHalfWayStops) {
    const Planes planes(96, 64);
    for (const bool inCalls : {false, true}) {
        SCOPED_TRACE(inCalls ? "in calls" : "threaded");
        caps::BaselineEncoder encoder;
        if (inCalls) largest_new::FailAbove(planes.y.size() * 2);
        ASSERT_EQ(encoder.Start(planes.width, planes.height, 75), 0);
        largest_new::FailAbove(0);
        Bytes jpeg;
        EXPECT_EQ(encoder.Finish(&jpeg), 102);  // bands to go
        for (int b = 0; b < planes.bands; ++b) ASSERT_EQ(planes.Write(encoder, b), 0);
        EXPECT_EQ(encoder.BandsLeft(), 0);
        EXPECT_EQ(planes.Write(encoder, 0), 102);  // one band too many
        EXPECT_EQ(encoder.Finish(&jpeg), 0);
        EXPECT_FALSE(jpeg.empty());
        // Finished: no more bands, no second end.
        EXPECT_EQ(planes.Write(encoder, 0), 102);
        EXPECT_EQ(encoder.Finish(&jpeg), 102);
    }
    // Abandoned with bands queued and bands to go: the destructor stops the thread.
    for (int sent = 0; sent <= planes.bands - 1; ++sent) {
        caps::BaselineEncoder encoder;
        ASSERT_EQ(encoder.Start(planes.width, planes.height, 75), 0);
        for (int b = 0; b < sent; ++b) ASSERT_EQ(planes.Write(encoder, b), 0);
    }
}

}  // namespace
