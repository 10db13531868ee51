// A PNG the phone wrote (a screenshot), read back with libpng itself: 3 bytes a pixel, rows
// top-down.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/types.h"

namespace ce::test {

struct PngPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    COLORREF At(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return RGB(p[0], p[1], p[2]);
    }
    // How many pixels of the rectangle are not `colour`.
    int CountOther(const RECT& rect, COLORREF colour) const {
        int count = 0;
        for (LONG y = rect.top; y < rect.bottom; ++y)
            for (LONG x = rect.left; x < rect.right; ++x) count += At(x, y) != colour;
        return count;
    }
    // How many pixels of the rectangle are further than `tolerance` from `colour` in some
    // channel (the panel widens RGB565).
    int CountFar(const RECT& rect, COLORREF colour, int tolerance = 8) const {
        int count = 0;
        for (LONG y = rect.top; y < rect.bottom; ++y) {
            for (LONG x = rect.left; x < rect.right; ++x) {
                const COLORREF pixel = At(x, y);
                count += std::abs(GetRValue(pixel) - GetRValue(colour)) > tolerance ||
                         std::abs(GetGValue(pixel) - GetGValue(colour)) > tolerance ||
                         std::abs(GetBValue(pixel) - GetBValue(colour)) > tolerance;
            }
        }
        return count;
    }
};

// False when the file is missing or no PNG.
inline bool ReadPng(const std::filesystem::path& file, PngPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

}  // namespace ce::test
