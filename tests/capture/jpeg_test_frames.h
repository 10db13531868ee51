// Small frames and JPEG helpers shared by the JPEG and EXIF tests.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <vector>

namespace jpeg_test {

// A smooth, textured planar 4:2:0 picture (w x h, even sizes).
inline std::vector<std::uint8_t> I420Frame(int w, int h) {
    // The luma plane comes first, then Cb, then Cr, with no row padding: 16 x 8 takes 128 + 32 +
    // 32 = 192 bytes.
    std::vector<std::uint8_t> f(static_cast<std::size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(16 + (x * 3 + y * 2) % 220);
    std::uint8_t* cb = f.data() + static_cast<std::size_t>(w) * h;
    std::uint8_t* cr = cb + static_cast<std::size_t>(w / 2) * (h / 2);
    // The index runs on across rows, so Cb climbs from 96 to 159 and Cr falls from 160 to 113
    // before each starts over.
    for (int i = 0; i < (w / 2) * (h / 2); ++i) {
        cb[i] = static_cast<std::uint8_t>(96 + i % 64);
        cr[i] = static_cast<std::uint8_t>(160 - i % 48);
    }
    return f;
}

struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
};

// Despite its name this decodes the pixels too: ok needs both steps to succeed, so the size can be
// filled in while ok stays false.
inline Decoded DecodeHeader(const std::uint8_t* jpeg, std::size_t size) {
    Decoded d;
    tjhandle tj = tjInitDecompress();
    int subsamp = 0, colorspace = 0;
    std::vector<std::uint8_t> pixels;
    if (tjDecompressHeader3(tj, jpeg, static_cast<unsigned long>(size), &d.width, &d.height, &subsamp, &colorspace) == 0) {
        pixels.resize(static_cast<std::size_t>(d.width) * d.height * 3);
        // Pitch 0 means tightly packed rows, and the flag turns a mere warning, as for truncated
        // data, into a failure.
        d.ok = tjDecompress2(tj, jpeg, static_cast<unsigned long>(size), pixels.data(), d.width, 0, d.height, TJPF_RGB,
                             TJFLAG_STOPONWARNING) == 0;
    }
    tjDestroy(tj);
    return d;
}

}  // namespace jpeg_test
