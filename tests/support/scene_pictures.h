// Pictures a test gives the camera as its scene: four coloured quadrants in the middle 4:3 part
// of the picture and magenta around them, written as a PNG (libpng) or a JPEG (TurboJPEG).
#pragma once

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/types.h"

namespace ce::test {

struct ScenePicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top-down
};

// Red, green, blue and yellow from the top left; exact in RGB565.
inline constexpr std::array<COLORREF, 4> kSceneQuadrants = {RGB(248, 0, 0), RGB(0, 252, 0), RGB(0, 0, 248),
                                                            RGB(248, 252, 0)};
inline constexpr COLORREF kSceneMargin = RGB(248, 0, 248);

// The quadrants fill the largest 4:3 part in the middle; what is left on two sides is margin,
// which a 4:3 sensor frame cuts off.
inline ScenePicture QuadrantPicture(int width, int height) {
    ScenePicture picture{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
    const int innerW = std::min(width, height * 4 / 3);
    const int innerH = std::min(height, width * 3 / 4);
    const int left = (width - innerW) / 2, top = (height - innerH) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            COLORREF colour = kSceneMargin;
            if (x >= left && x < left + innerW && y >= top && y < top + innerH) {
                colour = kSceneQuadrants[(y - top >= innerH / 2 ? 2 : 0) + (x - left >= innerW / 2 ? 1 : 0)];
            }
            unsigned char* p = &picture.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = GetRValue(colour);
            p[1] = GetGValue(colour);
            p[2] = GetBValue(colour);
        }
    }
    return picture;
}

inline ScenePicture SolidPicture(int width, int height, COLORREF colour) {
    ScenePicture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        picture.rgb.insert(picture.rgb.end(), {GetRValue(colour), GetGValue(colour), GetBValue(colour)});
    }
    return picture;
}

inline void WritePngFile(const std::filesystem::path& file, const ScenePicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, file.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
        throw std::runtime_error("cannot write " + file.string() + ": " + image.message);
    }
}

// Without chroma subsampling, so the quadrants keep their colours but for the JPEG's rounding.
inline std::string JpegBytes(const ScenePicture& picture, int quality = 95) {
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(tj, picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, &jpeg, &size,
                                   TJSAMP_444, quality, 0);
    std::string bytes = failed ? std::string() : std::string(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(tj);
    if (failed) throw std::runtime_error("cannot encode a JPEG");
    return bytes;
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

inline void WriteJpegFile(const std::filesystem::path& file, const ScenePicture& picture) {
    WriteBytes(file, JpegBytes(picture));
}

// Each channel within `tolerance` of the colour's.
inline bool NearColour(WORD pixel565, COLORREF colour, int tolerance) {
    const int r = (pixel565 >> 11) << 3, g = ((pixel565 >> 5) & 0x3F) << 2, b = (pixel565 & 0x1F) << 3;
    return std::abs(r - GetRValue(colour)) <= tolerance && std::abs(g - GetGValue(colour)) <= tolerance &&
           std::abs(b - GetBValue(colour)) <= tolerance;
}

}  // namespace ce::test
