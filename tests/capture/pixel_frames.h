// Frames for the pixel tests: deterministic planes, packing into the packed 4:2:2 layouts, and
// per-channel comparison with a tolerance.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "capture/cam_video_type.h"

namespace pixel_frames {

using Bytes = std::vector<std::uint8_t>;

// n bytes of a fixed pseudo-random sequence (each seed its own).
inline Bytes Noise(std::size_t n, std::uint32_t seed) {
    Bytes out(n);
    std::uint32_t s = seed * 2654435761u + 1;
    for (auto& b : out) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return out;
}

// Planar 4:2:2 (Y w*h, Cb and Cr (w/2)*h each) in one buffer.
struct Planar422 {
    int width, height;
    Bytes bytes;
    const std::uint8_t* Y() const { return bytes.data(); }
    const std::uint8_t* U() const { return bytes.data() + static_cast<std::size_t>(width) * height; }
    const std::uint8_t* V() const { return U() + static_cast<std::size_t>(width / 2) * height; }
};

inline Planar422 MakePlanar422(int width, int height, std::uint32_t seed) {
    return {width, height, Noise(static_cast<std::size_t>(width) * height * 2, seed)};
}

// The planes packed into one of the six packed layouts.
inline Bytes Pack(const Planar422& p, CamVideoType layout) {
    CamPackedOrder o{};
    if (!CamPackedOrderOf(layout, &o)) std::abort();
    Bytes out(static_cast<std::size_t>(p.width) * p.height * 2);
    for (int y = 0; y < p.height; ++y) {
        for (int q = 0; q < p.width / 2; ++q) {
            std::uint8_t* pair = out.data() + (static_cast<std::size_t>(y) * p.width + 2 * q) * 2;
            pair[o.y0] = p.Y()[y * p.width + 2 * q];
            pair[o.y1] = p.Y()[y * p.width + 2 * q + 1];
            pair[o.cb] = p.U()[y * (p.width / 2) + q];
            pair[o.cr] = p.V()[y * (p.width / 2) + q];
        }
    }
    return out;
}

// The largest difference between two equally long byte sequences (256 when the sizes differ).
inline int MaxDiff(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    int worst = 0;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
    return worst;
}
inline int MaxDiff(const Bytes& a, const Bytes& b) {
    return a.size() == b.size() ? MaxDiff(a.data(), b.data(), a.size()) : 256;
}

// Whether an RGB565 word could come from the 8-bit colour (r, g, b) by dropping low bits, each
// channel within +-tolerance.
inline bool Rgb565Near(std::uint16_t pixel, int r, int g, int b, int tolerance) {
    auto near = [&](int code, int value, int bits) {
        for (int d = -tolerance; d <= tolerance; ++d) {
            const int v = std::clamp(value + d, 0, 255);
            if ((v >> (8 - bits)) == code) return true;
        }
        return false;
    };
    return near(pixel >> 11, r, 5) && near((pixel >> 5) & 0x3F, g, 6) && near(pixel & 0x1F, b, 5);
}

}  // namespace pixel_frames
