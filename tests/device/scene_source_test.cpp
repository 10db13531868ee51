// What the camera sees: picture files (JPEG and PNG) through the scene interface, scaled to the
// sensor frame and cut to the driver's view, shown in turn on the phone's clock; the files that
// are no picture; where a phone's scene comes from (device.ini); and a picture scene drawn by
// the driver's preview into the screen's preview layer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/camera_driver/camera_driver.h"
#include "device/camera_driver/scene_source.h"
#include "device/device_ini.h"
#include "device/exports/camera_driver_api.h"
#include "platform/device/host_file.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "tests/support/device_fixture.h"
#include "tests/support/scene_pictures.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using ce::test::kSceneQuadrants;
using ce::test::NearColour;
using phone::SceneView;

// JPEG rounding and the box filter's blend at an edge stay within this of the colour.
constexpr int kTolerance = 24;

class PictureFiles : public ::testing::Test {
protected:
    fs::path Png(const std::string& name, const ce::test::ScenePicture& picture) {
        const fs::path file = temp_.path() / name;
        ce::test::WritePngFile(file, picture);
        return file;
    }
    fs::path Jpeg(const std::string& name, const ce::test::ScenePicture& picture) {
        const fs::path file = temp_.path() / name;
        ce::test::WriteJpegFile(file, picture);
        return file;
    }
    ce::test::TempFolder temp_{"scene"};
};

std::vector<ce::WORD> Render(const phone::SceneSource& scene, const SceneView& view, ce::DWORD tickMs = 0) {
    std::vector<ce::WORD> pixels;
    scene.Render(tickMs, 0, view, pixels);
    return pixels;
}

// The whole 4:3 sensor frame of 640 x 480 at 160 x 120.
constexpr SceneView kWhole{640, 480, {0, 0, 640, 480}, 160, 120};

TEST_F(PictureFiles, APictureCoversTheSensorFrameAndIsCutToTheView) {
    struct Case {
        const char* name;
        bool jpeg;
        int width, height;  // the picture's; not 4:3 cuts the margin off two sides
        SceneView view;
        // Where each quadrant's colour is expected in the output, by quadrant; -1: not shown.
        struct Point {
            int x, y;
        } at[4];
    };
    const Case cases[] = {
        {"4:3 PNG, whole frame, shrunk", false, 320, 240, kWhole, {{40, 30}, {120, 30}, {40, 90}, {120, 90}}},
        {"4:3 JPEG, whole frame, shrunk", true, 320, 240, kWhole, {{40, 30}, {120, 30}, {40, 90}, {120, 90}}},
        {"wide PNG, sides cut", false, 96, 48, kWhole, {{2, 2}, {157, 2}, {2, 117}, {157, 117}}},
        {"wide JPEG, sides cut", true, 96, 48, kWhole, {{2, 2}, {157, 2}, {2, 117}, {157, 117}}},
        {"tall PNG, top and bottom cut", false, 48, 100, kWhole, {{2, 2}, {157, 2}, {2, 117}, {157, 117}}},
        {"tall JPEG, top and bottom cut", true, 48, 100, kWhole, {{2, 2}, {157, 2}, {2, 117}, {157, 117}}},
        {"small PNG enlarged to a large mode", false, 32, 24, SceneView{2592, 1944, {0, 0, 2592, 1944}, 320, 240},
         {{80, 60}, {240, 60}, {80, 180}, {240, 180}}},
        {"the top-left quarter of the frame, zoomed", false, 320, 240, SceneView{1280, 960, {0, 0, 640, 480}, 160, 120},
         {{80, 60}, {-1, -1}, {-1, -1}, {-1, -1}}},
        {"the middle of the frame", true, 320, 240, SceneView{1280, 960, {320, 240, 960, 720}, 480, 640},
         {{120, 160}, {360, 160}, {120, 480}, {360, 480}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ce::test::ScenePicture picture = ce::test::QuadrantPicture(c.width, c.height);
        const fs::path file = c.jpeg ? Jpeg("p.jpg", picture) : Png("p.png", picture);
        const auto scene = phone::MakePictureScene({file});
        const std::vector<ce::WORD> pixels = Render(*scene, c.view);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(c.view.width * c.view.height));
        int shown = 0;
        for (int q = 0; q < 4; ++q) {
            if (c.at[q].x < 0) continue;
            ++shown;
            const ce::WORD pixel = pixels[static_cast<std::size_t>(c.at[q].y * c.view.width + c.at[q].x)];
            EXPECT_TRUE(NearColour(pixel, kSceneQuadrants[q], kTolerance))
                << "quadrant " << q << " at (" << c.at[q].x << ", " << c.at[q].y << ") is 0x" << std::hex << pixel;
        }
        // No margin anywhere: it lies outside the sensor frame.
        for (const ce::WORD pixel : pixels) {
            ASSERT_FALSE(NearColour(pixel, ce::test::kSceneMargin, 64)) << "the margin shows";
        }
        if (shown == 1) {
            for (const ce::WORD pixel : pixels) ASSERT_TRUE(NearColour(pixel, kSceneQuadrants[0], kTolerance));
        }
    }
}

TEST_F(PictureFiles, PicturesShowInTurnOneAVirtualSecond) {
    const auto scene = phone::MakePictureScene({Png("red.png", ce::test::SolidPicture(8, 6, kSceneQuadrants[0])),
                                                Jpeg("blue.jpg", ce::test::SolidPicture(8, 6, kSceneQuadrants[2])),
                                                Png("green.png", ce::test::SolidPicture(8, 6, kSceneQuadrants[1]))});
    const struct {
        ce::DWORD tickMs;
        int quadrant;
    } cases[] = {{0, 0}, {999, 0}, {1000, 2}, {1999, 2}, {2000, 1}, {3000, 0}, {61500, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tickMs);
        const std::vector<ce::WORD> pixels = Render(*scene, kWhole, c.tickMs);
        EXPECT_TRUE(NearColour(pixels[0], kSceneQuadrants[c.quadrant], kTolerance));
        EXPECT_TRUE(NearColour(pixels.back(), kSceneQuadrants[c.quadrant], kTolerance));
    }
    // A view it was not shown in before, the scaled frame is not reused.
    const SceneView small{640, 480, {0, 0, 640, 480}, 4, 3};
    EXPECT_EQ(Render(*scene, small).size(), 12u);
    EXPECT_EQ(Render(*scene, kWhole).size(), 160u * 120u);
}

TEST_F(PictureFiles, AFileThatIsNoPictureIsAnErrorNamingIt) {
    const std::string jpeg = ce::test::JpegBytes(ce::test::QuadrantPicture(64, 48));
    fs::create_directory(temp_.path() / "folder.jpg");
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file written
        const char* why;
    };
    const Case cases[] = {
        {"missing.png", "", "no such file"},
        {"empty.jpg", "-", "neither a JPEG nor a PNG"},
        {"text.png", "hello, world\n", "neither a JPEG nor a PNG"},
        {"half.jpg", jpeg.substr(0, jpeg.size() / 2), "not a JPEG it can decode"},
        {"header.jpg", jpeg.substr(0, 20), "not a JPEG it can decode"},
        {"broken.png", std::string("\x89PNG\r\n\x1A\n", 8) + "garbage that is no chunk", "not a PNG it can decode"},
        {"folder.jpg", "", "folder.jpg"},
    };
    const fs::path good = Png("good.png", ce::test::QuadrantPicture(8, 6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = temp_.path() / c.name;
        if (!c.bytes.empty()) ce::test::WriteBytes(file, c.bytes == "-" ? std::string() : c.bytes);
        // The bad file among good ones still fails the whole scene.
        try {
            phone::MakePictureScene({good, file});
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(file.string()), std::string::npos) << what;
            EXPECT_NE(what.find(c.why), std::string::npos) << what;
        }
    }
    EXPECT_THROW(phone::MakePictureScene({}), std::invalid_argument);
}

// Width and height written big-endian over a picture's own, as its header claims them: a file
// a few hundred bytes long that says it holds millions of pixels.
void PutBig(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
}
std::string JpegClaiming(std::uint32_t width, std::uint32_t height) {
    std::string bytes = ce::test::JpegBytes(ce::test::QuadrantPicture(16, 16));
    const std::size_t frame = bytes.find("\xFF\xC0");  // baseline frame header: length, precision, height, width
    if (frame == std::string::npos) throw std::runtime_error("no frame header");
    PutBig(bytes, frame + 5, height, 2);
    PutBig(bytes, frame + 7, width, 2);
    return bytes;
}
std::string PngClaiming(const fs::path& scratch, std::uint32_t width, std::uint32_t height) {
    ce::test::WritePngFile(scratch, ce::test::QuadrantPicture(16, 16));
    std::string bytes = *ce::ReadHostFile(scratch);
    // The first chunk is the header: its type and data at 12..28, their CRC after them.
    PutBig(bytes, 16, width, 4);
    PutBig(bytes, 20, height, 4);
    PutBig(bytes, 29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17)), 4);
    return bytes;
}

// A scene takes memory only within its limits: a file above the size limit is refused by its
// size (a sparse file: nothing on disk, nothing read), and a set whose headers claim more
// pixels together than a scene holds is refused at the file that passes the limit, before any
// picture is decoded (these headers lie: decoding one fails).
TEST_F(PictureFiles, AFileOrASetTooLargeIsRefusedBeforeItIsRead) {
    const fs::path good = Png("good.png", ce::test::QuadrantPicture(8, 6));
    {
        const fs::path huge = temp_.path() / "huge.jpg";
        ce::test::WriteBytes(huge, "\xFF\xD8\xFF");
        fs::resize_file(huge, phone::kMostSceneFileBytes + 1);
        try {
            phone::MakePictureScene({good, huge});
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("scene file " + huge.string() + ": too large a file"),
                      std::string::npos) << error.what();
        }
    }
    constexpr std::uint32_t kWide = 8192;
    constexpr auto kHalfRows = static_cast<std::uint32_t>(phone::kMostScenePixels / 2 / kWide);
    static_assert(std::uint64_t{kWide} * kHalfRows * 2 == phone::kMostScenePixels);
    struct Claim {
        bool jpeg;
        std::uint32_t width, height;
    };
    struct Case {
        const char* name;
        std::vector<Claim> claims;  // after the good picture
        int refused;                // the claim at which the set is refused; -1: none, so decoding begins
    };
    const Case cases[] = {
        {"two JPEGs a row more than half the limit each", {{true, kWide, kHalfRows + 1}, {true, kWide, kHalfRows + 1}}, 1},
        {"a JPEG and a PNG passing it", {{true, kWide, kHalfRows}, {false, kWide, kHalfRows + 1}}, 1},
        {"one PNG above the whole limit", {{false, 65536, 65536}}, 0},
        {"twenty 8000 x 8000 pictures", std::vector<Claim>(20, Claim{true, 8000, 8000}), 1},
        // With the good picture's 48 pixels the set is above the limit by those.
        {"exactly the limit and the good picture", {{false, kWide, kHalfRows}, {false, kWide, kHalfRows}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fs::path> files{good};
        for (std::size_t i = 0; i < c.claims.size(); ++i) {
            const Claim& claim = c.claims[i];
            files.push_back(temp_.path() / ("claim" + std::to_string(i) + (claim.jpeg ? ".jpg" : ".png")));
            ce::test::WriteBytes(files.back(), claim.jpeg ? JpegClaiming(claim.width, claim.height)
                                                          : PngClaiming(temp_.path() / "scratch.png", claim.width, claim.height));
        }
        try {
            phone::MakePictureScene(files);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            const fs::path& named = files[static_cast<std::size_t>(c.refused + 1)];
            EXPECT_NE(what.find("scene file " + named.string() + ": "), std::string::npos) << what;
            EXPECT_NE(what.find("pixels together"), std::string::npos) << what;
        }
    }
}

// A set within the limit is decoded: at exactly the limit, the first lying header is where it
// fails.
TEST_F(PictureFiles, ASetAtThePixelLimitIsDecoded) {
    constexpr std::uint32_t kWide = 8192;
    constexpr auto kHalfRows = static_cast<std::uint32_t>(phone::kMostScenePixels / 2 / kWide);
    const fs::path first = temp_.path() / "first.png", second = temp_.path() / "second.png";
    ce::test::WriteBytes(first, PngClaiming(temp_.path() / "scratch.png", kWide, kHalfRows));
    ce::test::WriteBytes(second, PngClaiming(temp_.path() / "scratch.png", kWide, kHalfRows));
    try {
        phone::MakePictureScene({first, second});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("scene file " + first.string() + ": not a PNG it can decode"), std::string::npos) << what;
    }
}

TEST_F(PictureFiles, BuiltinNamesTheMovingTestScene) {
    const auto picture = phone::MakeScene({Png("red.png", ce::test::SolidPicture(8, 6, kSceneQuadrants[0]))});
    EXPECT_TRUE(NearColour(Render(*picture, kWhole)[0], kSceneQuadrants[0], kTolerance));
    for (const std::vector<fs::path>& files : {std::vector<fs::path>{}, std::vector<fs::path>{"builtin"}}) {
        const auto scene = phone::MakeScene(files);
        // The test scene moves: two frames a second apart differ.
        EXPECT_NE(Render(*scene, kWhole, 0), Render(*scene, kWhole, 1000));
    }
}

// The test scene's gradient below the bars (the top third): red with the column, green with
// the row, blue at 128, and a fine checker adding 24 to red and blue where bit 2 of the column
// and of the row differ. Away from the ball and the digits of a 64 x 48 frame at 0 ms.
TEST(TestScene, TheGradientCarriesItsChecker) {
    const auto rgb565 = [](int r, int g, int b) {
        return static_cast<ce::WORD>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xF8) >> 3));
    };
    const struct {
        int x, y;
        bool checker;
    } points[] = {{60, 20, false}, {60, 24, true}, {41, 17, false}, {45, 40, true}, {63, 47, false}, {50, 45, true}};
    phone::SceneView view{64, 48, {0, 0, 64, 48}, 64, 48};
    std::vector<ce::WORD> pixels;
    phone::MakeTestScene()->Render(0, 0, view, pixels);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    for (const auto& p : points) {
        const int texture = p.checker ? 24 : 0;
        EXPECT_EQ(pixels[static_cast<std::size_t>(p.y) * 64 + p.x],
                  rgb565(std::min(p.x * 255 / 64 + texture, 255), (p.y - 16) * 255 / 32, 128 + texture))
            << p.x << ", " << p.y;
    }
}

TEST_F(PictureFiles, DeviceIniNamesTheScene) {
    struct Case {
        const char* ini;
        std::vector<fs::path> scene;  // as LoadDeviceSettings makes it
    };
    const fs::path folder = temp_.path();
    const Case cases[] = {
        {"", {}},
        {"scene=photo.jpg\n", {folder / "photo.jpg"}},
        {"scene = a.png , pictures/b.jpg,/abs/c.jpg\n", {folder / "a.png", folder / "pictures/b.jpg", "/abs/c.jpg"}},
        {"scene=a.png\nscene=builtin\n", {}},
        {"scene=builtin\nscene=b.png\n", {folder / "b.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        ce::test::WriteBytes(folder / "device.ini", c.ini);
        EXPECT_EQ(phone::LoadDeviceSettings(folder).scene, c.scene);
    }
    for (const char* bad : {"scene=\n", "scene=a.png,\n", "scene=a.png,,b.png\n", "scene=,a.png\n"}) {
        SCOPED_TRACE(bad);
        try {
            phone::ParseDeviceSettings(std::string("sensor=0x1010\n") + bad, "device.ini");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("device.ini:2: scene: ", 0), 0u) << error.what();
        }
    }
}

// The preview of a phone whose device.ini names a picture: the picture lands in the preview
// layer in the record's rectangle, turned a quarter clockwise at its aspect between black bars;
// another scene set during the run shows at the next frame.
class PictureScenePreviewTest : public ce::test::DeviceTest {
protected:
    ce::test::TempFolder pictures_{"scene-preview"};
};

TEST_F(PictureScenePreviewTest, ThePreviewShowsThePicture) {
    const fs::path file = pictures_.path() / "photo.jpg";
    ce::test::WriteJpegFile(file, ce::test::QuadrantPicture(640, 360));  // 16:9: the sides are cut
    phone::DeviceSettings settings;
    settings.sensorDelayMs = 0;
    settings.scene = {file};
    BootPhone(settings);
    const ce::HMODULE module = ce::LoadLibrary(CAMERA_DRIVER_DLL);
    ASSERT_NE(module, nullptr);
    const auto init = ce::FromFarProc<PFN_Camera_Init>(ce::GetProcAddress(module, u"Camera_Init"));
    const auto begin = ce::FromFarProc<PFN_Camera_Begin>(ce::GetProcAddress(module, u"Camera_Begin"));
    const auto end = ce::FromFarProc<PFN_Camera_End>(ce::GetProcAddress(module, u"Camera_End"));
    ce::DWORD error = 0;
    ASSERT_TRUE(init(CAMERA_INDEX_MAIN, &error));

    // A 1280 x 960 frame in a 400 x 300 rectangle at (40, 100): turned, 225 x 300 at (127, 100).
    CameraStartParam p{};
    p.byStartMode = CAMERA_START_PREVIEW;
    p.nSourceWidth = 1280;
    p.nSourceHeight = 960;
    p.nCropLeft = 320;
    p.nCropTop = 240;
    p.nCropRight = 959;
    p.nCropBottom = 719;
    p.byDisplay = 1;
    p.nScreenLeft = 40;
    p.nScreenTop = 100;
    p.nScreenRight = 439;
    p.nScreenBottom = 399;
    p.byDriverKind = CAMERA_KIND_PREVIEW;
    ASSERT_TRUE(begin(&p));
    ce::Sleep(100);

    const auto composed = [&] {
        const ce::HDC dc = ce::GetDC(nullptr);
        const ce::HBRUSH key = ce::CreateSolidBrush(ce::kScreenKeyColor);
        const ce::RECT all{0, 0, 480, 800};
        ce::FillRect(dc, &all, key);
        ce::DeleteObject(key);
        ce::ReleaseDC(nullptr, dc);
        return device().screen().Compose();
    };
    const auto at = [](const std::vector<ce::WORD>& screen, int x, int y) { return screen[y * 480 + x]; };
    std::vector<ce::WORD> screen = composed();
    const struct {
        int x, y, quadrant;
    } points[] = {{183, 175, 2}, {296, 175, 0}, {183, 325, 3}, {296, 325, 1}, {131, 104, 2}, {348, 396, 1}};
    for (const auto& point : points) {
        EXPECT_TRUE(NearColour(at(screen, point.x, point.y), kSceneQuadrants[point.quadrant], kTolerance))
            << "(" << point.x << ", " << point.y << ") is 0x" << std::hex << at(screen, point.x, point.y);
    }
    EXPECT_EQ(at(screen, 60, 250), 0) << "a bar";
    EXPECT_EQ(at(screen, 420, 250), 0) << "a bar";
    // Outside the rectangle the key colour shows no preview.
    EXPECT_EQ(at(screen, 20, 250), at(screen, 460, 250));
    EXPECT_FALSE(NearColour(at(screen, 20, 250), kSceneQuadrants[0], kTolerance));

    phone::CameraDriver::Of(device()).SetScene(phone::MakeTestScene());
    ce::Sleep(100);
    screen = composed();
    EXPECT_FALSE(NearColour(at(screen, 140, 175), kSceneQuadrants[0], kTolerance)) << "the test scene's bars";
    EXPECT_TRUE(end());
}

// The phone does not boot on a scene it cannot show, and says which file.
TEST_F(PictureScenePreviewTest, APhoneWhoseSceneFileIsMissingDoesNotBoot) {
    const fs::path good = pictures_.path() / "good.png";
    ce::test::WritePngFile(good, ce::test::QuadrantPicture(8, 6));
    phone::DeviceSettings settings;
    settings.scene = {good, pictures_.path() / "gone.jpg"};
    try {
        BootPhone(settings);
        ADD_FAILURE() << "booted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("gone.jpg: no such file"), std::string::npos) << error.what();
    }
    EXPECT_EQ(phone::CameraDriver::Find(device()), nullptr);
}

}  // namespace
