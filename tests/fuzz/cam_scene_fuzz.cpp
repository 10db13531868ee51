// libFuzzer target: a picture file of the camera's scene (device.ini's scene=, phone-sim's
// --scene), loaded as the driver loads it and rendered into a few views: odd sensor frames,
// crops reaching past them, enlarging and shrinking. The first byte steers the views; the rest
// is the file. A refusal is a normal outcome; a crash or a sanitizer report is a finding.
#include <turbojpeg.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/camera_driver/scene_source.h"
#include "tests/fuzz/fuzz_finding.h"
#include "tests/support/temp_folder.h"

namespace {

// Pictures beyond this are legal but only slow the fuzzing down.
constexpr std::uint64_t kMostFuzzPixels = std::uint64_t{1} << 20;

std::uint64_t ClaimedPixels(const std::string& file) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    if (file.size() >= 24 && file.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) {
        const auto side = [&](std::size_t at) {
            return std::uint64_t{bytes[at]} << 24 | std::uint64_t{bytes[at + 1]} << 16 | bytes[at + 2] << 8 |
                   bytes[at + 3];
        };
        return side(16) * side(20);
    }
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    tjhandle tj = tjInitDecompress();
    const bool read = tjDecompressHeader3(tj, const_cast<unsigned char*>(bytes),
                                          static_cast<unsigned long>(file.size()), &width, &height, &subsampling,
                                          &colourspace) == 0;
    tjDestroy(tj);
    return read ? static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ce::test::TempFolder folder("fuzz-scene");
    if (size < 2) return 0;
    const std::uint8_t steer = data[0];
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    if (ClaimedPixels(file) > kMostFuzzPixels) return 0;
    const std::filesystem::path path = folder.path() / "scene.pic";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;

    std::unique_ptr<phone::SceneSource> scene;
    try {
        // Twice when steered so: the pixels of both counted together.
        scene = phone::MakePictureScene(steer & 0x80 ? std::vector{path, path} : std::vector{path});
    } catch (const std::runtime_error&) {
        return 0;
    }
    // The driver's sensor frames, whole and zoomed, a crop a pixel past the frame on every side,
    // and frames the first byte steers.
    const ce::LONG sensorWidth = 1 + steer % 29 * 23, sensorHeight = 1 + steer % 31 * 17;
    const phone::SceneView views[] = {
        {640, 480, {0, 0, 640, 480}, 64, 48},
        {1280, 960, {480, 360, 800, 600}, 40, 30},
        {2048, 1536, {-1, -1, 2049, 1537}, 33, 25},
        {sensorWidth, sensorHeight, {0, 0, sensorWidth, sensorHeight}, 1 + steer % 64, 1 + steer % 48},
        {sensorWidth, sensorHeight, {-(steer % 5), sensorHeight / 3, sensorWidth + steer % 7, sensorHeight + steer % 3},
         40, 30},
        {sensorWidth, sensorHeight, {sensorWidth / 2, 0, sensorWidth / 2 + 1, 1}, 17, 13},
        {sensorWidth, sensorHeight, {0, 0, sensorWidth, sensorHeight}, 0, steer % 3},
    };
    std::vector<ce::WORD> pixels;
    for (const phone::SceneView& view : views) {
        for (const ce::DWORD tick : {0u, phone::kScenePictureMs}) {
            scene->Render(tick, 0, view, pixels);
            if (pixels.size() != static_cast<std::size_t>(std::max<ce::LONG>(view.width, 0)) *
                                     static_cast<std::size_t>(std::max<ce::LONG>(view.height, 0))) {
                fuzz::Finding("a frame of another size than the view's");
            }
        }
    }
    return 0;
}
