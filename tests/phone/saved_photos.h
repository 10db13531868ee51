// The photos a phone-sim run saved, and their pixels as libjpeg-turbo decodes them.
#pragma once

#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace phone {

// Rows run from the top with no padding, three bytes a pixel in the order red, green, blue.
struct Photo {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    ce::COLORREF At(int x, int y) const {
        // The caller keeps x and y inside the picture. In a photo 480 wide, At(2, 1) starts at
        // byte (1 * 480 + 2) * 3 = 1446.
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return ce::RGB(p[0], p[1], p[2]);
    }
};

// False for a missing or empty file too: it gives no bytes, so the header read fails. The photo's
// fields count only after true.
inline bool DecodeJpeg(const std::filesystem::path& file, Photo& photo) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    tjhandle tj = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    bool ok = tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &photo.width,
                                  &photo.height, &subsampling, &colourspace) == 0;
    if (ok) {
        photo.rgb.resize(static_cast<std::size_t>(photo.width) * photo.height * 3);
        // Pitch 0 means rows of width * 3 bytes, as At expects. Stopping on warnings makes damaged
        // or cut-off data fail instead of passing as a partly decoded picture.
        ok = tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), photo.rgb.data(), photo.width, 0,
                           photo.height, TJPF_RGB, TJFLAG_STOPONWARNING) == 0;
    }
    tjDestroy(tj);
    return ok;
}

// The photos the camera saved under the phone's documents folder, wherever the device keeps it.
inline std::vector<std::filesystem::path> SavedPhotos(const std::filesystem::path& device) {
    std::vector<std::filesystem::path> found;
    // The walk's order is unspecified, so callers can't take the first entry for the oldest photo.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(device)) {
        const std::filesystem::path& path = entry.path();
        if (entry.is_regular_file() && path.extension() == ".jpg" &&
            path.generic_string().find("/My Documents/") != std::string::npos) {
            found.push_back(path);
        }
    }
    return found;
}

}  // namespace phone
