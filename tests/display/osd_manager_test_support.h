// A manager on a fresh phone: the owner window of the control tests, a resource library of GIF
// strips registered for the test, the picture cache over it, records to build sets from, and
// the owner as the camera's window painting the set onto the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_strings.h"
#include "display/osd_manager.h"
#include "display/osd_res_manager.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_lib.h"
#include "platform/gdi/screen.h"
#include "platform/modules/modules_service.h"
#include "platform/window/windows.h"
#include "tests/display/osd_test_support.h"
#include "tests/support/gif_fixtures.h"

namespace osd_test {

// Pictures of the test library: square frames whose inside is the frame's colour, in a margin
// of `margin` transparent pixels (palette entry 0, the key colour).
struct StripPicture {
    ce::UINT id;
    int frameSize;
    int margin;
    std::vector<COLORREF> frameColours;
};

inline constexpr ce::UINT kRed = 500;    // 2 frames: red, pressed dark red; margin 2
inline constexpr ce::UINT kSmall = 501;  // 2 frames of 10 x 10: blue, pressed navy
inline constexpr ce::UINT kGreen = 502;  // 2 frames: green, pressed dark green
inline constexpr ce::UINT kLarge = 503;  // 2 frames of 64 x 64: yellow, pressed orange; margin 8
inline constexpr ce::UINT kMissing = 999;

inline const std::vector<StripPicture>& TestPictures() {
    static const std::vector<StripPicture> pictures = {
        {kRed, 20, 2, {0x0000FF, 0x000080}},
        {kSmall, 10, 0, {0xFF0000, 0x800000}},
        {kGreen, 20, 2, {0x00FF00, 0x008000}},
        {kLarge, 64, 8, {0x00FFFF, 0x0080FF}},
    };
    return pictures;
}

inline gif_fixtures::Bytes StripGif(const StripPicture& strip) {
    const int frames = static_cast<int>(strip.frameColours.size());
    gif_fixtures::Picture picture;
    picture.width = frames * strip.frameSize;
    picture.height = strip.frameSize;
    picture.global = {{0, 8, 0}};
    for (COLORREF c : strip.frameColours) picture.global.push_back({ce::GetRValue(c), ce::GetGValue(c), ce::GetBValue(c)});
    while (picture.global.size() & (picture.global.size() - 1)) picture.global.push_back({0, 0, 0});
    gif_fixtures::Frame frame;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.control = true;
    frame.transparent = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int f = x / strip.frameSize, fx = x % strip.frameSize;
            const bool inside = fx >= strip.margin && y >= strip.margin && fx < strip.frameSize - strip.margin &&
                                y < strip.frameSize - strip.margin;
            frame.pixels.push_back(static_cast<std::uint8_t>(inside ? f + 1 : 0));
        }
    }
    picture.frames.push_back(frame);
    return gif_fixtures::EncodeWithGiflib(picture);
}

// One set's records, added control by control in drawing order.
struct SetRecords {
    std::vector<CZuOSDCommonRecord> common;
    std::vector<CZuOSDIconRecord> icons;
    std::vector<CZuOSDTextRecord> texts;
    std::vector<CZuOSDBarRecord> bars;

    SetRecords& Icon(const CZuOSDCommonRecord& record, const CZuOSDIconRecord& icon) {
        common.push_back(record);
        common.back().type = kOsdTypeIcon;
        icons.push_back(icon);
        return *this;
    }
    SetRecords& Text(const CZuOSDCommonRecord& record, const CZuOSDTextRecord& text) {
        common.push_back(record);
        common.back().type = kOsdTypeText;
        texts.push_back(text);
        return *this;
    }
    SetRecords& Bar(const CZuOSDCommonRecord& record, const CZuOSDBarRecord& bar) {
        common.push_back(record);
        common.back().type = kOsdTypeBar;
        bars.push_back(bar);
        return *this;
    }
};

// The library modules' own handles are only needed to load from them.
class ManagerTest : public OsdTest {
protected:
    void SetUp() override {
        OsdTest::SetUp();
        ce::HMODULE camera = device().modules().Add(u"Camera.exe", camera::CameraStringTable());
        device().modules().SetProgramModule(camera);
        CamLibReset();
        CamLibInit(camera, camera, 0);
        ce::ModuleImage image;
        image.name = u"OsdTest.dll";
        for (const StripPicture& strip : TestPictures()) {
            const gif_fixtures::Bytes gif = StripGif(strip);
            ASSERT_FALSE(gif.empty());
            image.Resource(kOsdGifResourceType, strip.id, std::vector<ce::BYTE>(gif.begin(), gif.end()));
        }
        module = device().modules().Register(image);
        ASSERT_NE(module, nullptr);
        cache = std::make_unique<CZuOSDResManager>();
    }
    void TearDown() override {
        manager.reset();
        cache.reset();
        CamLibReset();
        OsdTest::TearDown();
    }

    // A fresh manager over the records, on a 480 x 800 layout frame.
    bool Build(const SetRecords& set, ce::HWND window) {
        manager = std::make_unique<CZuOSDManager>();
        const bool built =
            manager->Create(window, module, static_cast<int>(set.common.size()), set.common.data(), set.icons.data(),
                            set.texts.data(), set.bars.data(), cache.get());
        manager->SetScreenSize(480, 800);
        return built;
    }
    bool Build(const SetRecords& set) { return Build(set, owner); }

    // The owner becomes the camera's window: it paints the key colour and every control through
    // a 480 x 800 compose bitmap, and hands the stylus messages to the manager.
    void OwnScreen() {
        behaviour.on = [this](ce::HWND hwnd, ce::UINT message, ce::WPARAM wParam,
                              ce::LPARAM lParam) -> std::optional<ce::LRESULT> {
            const int x = static_cast<short>(lParam & 0xFFFF), y = static_cast<short>((lParam >> 16) & 0xFFFF);
            switch (message) {
                case ce::WM_PAINT:
                    PaintScreen(hwnd);
                    return 0;
                case ce::WM_LBUTTONDOWN:
                    if (manager) manager->OnLButtonDown(static_cast<ce::DWORD>(wParam), x, y);
                    return 0;
                case ce::WM_MOUSEMOVE:
                    if (manager) manager->OnMouseMove(static_cast<ce::DWORD>(wParam), x, y);
                    return 0;
                case ce::WM_LBUTTONUP:
                    if (manager) manager->OnLButtonUp(static_cast<ce::DWORD>(wParam), x, y);
                    return 0;
                default:
                    return std::nullopt;
            }
        };
    }

    // The paint handler: the key colour, every control over it, and the rectangle to the screen.
    void PaintScreen(ce::HWND hwnd) {
        ce::PAINTSTRUCT paint{};
        ce::HDC dc = ce::BeginPaint(hwnd, &paint);
        if (manager) {
            Canvas canvas(480, 800, 800, 480);
            canvas.clip = CamRect(paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom);
            const CamRect whole(0, 0, 480, 800);
            manager->FillWithKey(canvas.target.dc(), &whole);
            drawn = manager->Draw(canvas.context);
            ce::BitBlt(dc, 0, 0, 480, 800, canvas.target.dc(), 0, 0, ce::SRCCOPY);
        }
        ce::EndPaint(hwnd, &paint);
    }

    // The phone's composed screen.
    void TakeScreen(Surface& screen) {
        const std::vector<WORD> pixels = device().screen().Compose();
        ASSERT_EQ(pixels.size(), 480u * 800u);
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 480; ++x) screen.At(x, y) = pixels[static_cast<std::size_t>(y) * 480 + x];
    }

    // A tap through the window's messages.
    void Tap(int x, int y) {
        windows().InjectStylus(ce::StylusAction::Down, x, y);
        windows().InjectStylus(ce::StylusAction::Up, x, y);
        ce::test::PumpAll();
    }

    ce::HMODULE module = nullptr;
    std::unique_ptr<CZuOSDResManager> cache;
    std::unique_ptr<CZuOSDManager> manager;
    bool drawn = false;
};

}  // namespace osd_test
