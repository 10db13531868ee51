// The driver's frames go from the scene's RGB565 pixels to line-packed 4:2:0 a band at a time,
// a band equal to one made before it copied, and a capture's frame on two threads, every other
// band each: the bytes are those of the whole frame converted at once, for every size and
// picture.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "device/camera_driver/still_run.h"

namespace {

using Pixel = std::function<ce::WORD(int x, int y)>;

std::vector<ce::WORD> Picture(int w, int h, const Pixel& pixel) {
    std::vector<ce::WORD> rgb(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) rgb[static_cast<std::size_t>(y) * w + x] = pixel(x, y);
    }
    return rgb;
}

// The whole frame at once, as libyuv converts it.
std::vector<ce::BYTE> WholeFrame(const std::vector<ce::WORD>& rgb, int w, int h) {
    std::vector<ce::BYTE> argb(static_cast<std::size_t>(w) * h * 4), frame(static_cast<std::size_t>(w) * h * 3 / 2);
    std::vector<ce::BYTE> u(static_cast<std::size_t>(w / 2) * (h / 2)), v(u.size());
    libyuv::RGB565ToARGB(reinterpret_cast<const uint8_t*>(rgb.data()), w * 2, argb.data(), w * 4, w, h);
    libyuv::ARGBToJ420(argb.data(), w * 4, frame.data(), w, u.data(), w / 2, v.data(), w / 2, w, h);
    libyuv::MergeUVPlane(v.data(), w / 2, u.data(), w / 2, frame.data() + static_cast<std::size_t>(w) * h, w, w / 2,
                         h / 2);
    return frame;
}

TEST(LinePackedTest, BandsHalvesAndCopiedBandsGiveTheWholeFramesBytes) {
    struct Shape {
        int width, height;
    };
    // One row pair; a part band at the end; a preview; the capture sizes from 1 MP on, with an
    // even and an odd count of bands, the last one short, and the 5 MP frame.
    const Shape shapes[] = {{2, 2}, {6, 18}, {640, 480}, {1024, 1024}, {1280, 1026}, {2592, 1944}};
    struct Scene {
        const char* name;
        Pixel pixel;
    };
    const Scene scenes[] = {
        // Every band the same: each thread copies all its bands but its first.
        {"columns", [](int x, int) { return static_cast<ce::WORD>(x * 2654435761u >> 16); }},
        {"noise", [](int x, int y) { return static_cast<ce::WORD>((x * 7919 + y * 104729) * 2654435761u >> 13); }},
        // Bars over the top third, a gradient with a checker below.
        {"bars and gradient",
         [](int x, int y) {
             return static_cast<ce::WORD>(y < 400 ? (x / 80) * 0x2104 : ((x & 0xF8) << 8) | ((y & 0xFC) << 3) | ((x ^ y) & 4));
         }},
    };
    for (const Shape& shape : shapes) {
        for (const Scene& scene : scenes) {
            SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height << ", " << scene.name);
            const std::vector<ce::WORD> rgb = Picture(shape.width, shape.height, scene.pixel);
            std::vector<ce::BYTE> frame;
            phone::Rgb565ToLinePacked(rgb, {shape.width, shape.height}, frame);
            ASSERT_EQ(frame.size(), phone::LinePackedBytes({shape.width, shape.height}));
            EXPECT_TRUE(frame == WholeFrame(rgb, shape.width, shape.height));
        }
    }
}

}  // namespace
