// What the simulated sensor sees. One interface, two kinds: the built-in moving test scene
// (colour bars, a textured gradient, an object moving with the phone's clock, and the frame
// counter and the time as digits, so a screenshot shows the picture is live and a photo has
// detail), and picture files (JPEG or PNG) shown in turn.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace phone {

// The frame the driver asks for: the part `crop` (right and bottom exclusive) of the sensor
// mode's sensorWidth x sensorHeight frame, scaled to width x height.
struct SceneView {
    ce::LONG sensorWidth = 0;
    ce::LONG sensorHeight = 0;
    ce::RECT crop{};
    ce::LONG width = 0;
    ce::LONG height = 0;

    bool operator==(const SceneView& other) const {
        return sensorWidth == other.sensorWidth && sensorHeight == other.sensorHeight &&
               crop.left == other.crop.left && crop.top == other.crop.top && crop.right == other.crop.right &&
               crop.bottom == other.crop.bottom && width == other.width && height == other.height;
    }
};

class SceneSource {
public:
    virtual ~SceneSource() = default;
    // The scene at `tickMs` on the phone's clock, frame number `frame`, as view.width x
    // view.height RGB565 pixels, rows top-down. From any thread.
    virtual void Render(ce::DWORD tickMs, ce::DWORD frame, const SceneView& view,
                        std::vector<ce::WORD>& pixels) const = 0;
};

// Drawn straight at the view's size: the scene has no sensor geometry of its own.
std::unique_ptr<SceneSource> MakeTestScene();

// How long each picture of a picture scene shows before the next, on the phone's clock.
inline constexpr ce::DWORD kScenePictureMs = 1000;

// A picture file is read whole before it is decoded, so its size is checked first: a file
// beyond this is refused unread. It is more than any picture within kMostScenePixels needs
// (its raw pixels take 192 MiB).
inline constexpr std::uintmax_t kMostSceneFileBytes = std::uintmax_t{256} << 20;
// Every picture of a scene stays decoded, 3 bytes a pixel, for as long as the scene is shown:
// the pixels of all of them together are bounded (192 MiB), summed from the files' headers
// before any picture is decoded.
inline constexpr std::uint64_t kMostScenePixels = std::uint64_t{64} << 20;

// Pictures, decoded now, shown one a virtual second in the order given, round and round. Each
// fills the sensor frame: scaled to cover it and cut evenly on the sides that overhang (so
// nothing is stretched and no bars show). Throws std::runtime_error naming the file that is
// missing, unreadable, no JPEG or PNG picture, larger than kMostSceneFileBytes or the one at
// which the pictures pass kMostScenePixels together, and std::invalid_argument for no files.
std::unique_ptr<SceneSource> MakePictureScene(const std::vector<std::filesystem::path>& files);

// The word that names the test scene where files are expected.
inline constexpr const char* kBuiltInSceneName = "builtin";
// The test scene for no files or the one word kBuiltInSceneName, else MakePictureScene.
std::unique_ptr<SceneSource> MakeScene(const std::vector<std::filesystem::path>& files);

}  // namespace phone
