// Direct frame-buffer access on the phone: the order of the three ways with each made to fail,
// and writes into the frame buffer row by row with its strides.
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/device_ini.h"
#include "device/gapi.h"
#include "display/frame_buffer.h"
#include "platform/debug/debug_sink.h"
#include "platform/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/window.h"
#include "tests/support/device_fixture.h"
#include "tests/support/png_picture.h"

namespace {

using ce::WORD;
using testing::ElementsAre;
using testing::ElementsAreArray;

class FrameBufferTest : public ce::test::DeviceTest {
protected:
    ce::Screen& screen() { return device().screen(); }
    phone::Gapi& gapi() { return phone::GapiOf(device()); }
    WORD* ScreenPixels() { return screen().GetFrameBuffer().pixels; }
};

TEST_F(FrameBufferTest, EachWayIsTriedOnlyWhenTheOneBeforeFails) {
    const struct {
        const char* name;
        bool raw, gxInfo;
        ce::DWORD gapiBits;
        bool beginDrawFails;
        int mode;
        std::vector<int> escapes;
        std::vector<std::string> gapiCalls;
    } cases[] = {
        {"raw frame buffer", true, true, 16, false, ZUGAPI_RAW, {ce::GETRAWFRAMEBUFFER}, {}},
        {"GETGXINFO", false, true, 16, false, ZUGAPI_GXINFO, {ce::GETRAWFRAMEBUFFER, ce::GETGXINFO}, {}},
        {"GAPI",
         false,
         false,
         16,
         false,
         ZUGAPI_GAPI,
         {ce::GETRAWFRAMEBUFFER, ce::GETGXINFO},
         {"GXGetDisplayProperties", "GXOpenDisplay", "GXBeginDraw"}},
        {"GAPI at 8 bits",
         false,
         false,
         8,
         false,
         ZUGAPI_NONE,
         {ce::GETRAWFRAMEBUFFER, ce::GETGXINFO},
         {"GXGetDisplayProperties"}},
        {"GAPI without a frame",
         false,
         false,
         16,
         true,
         ZUGAPI_NONE,
         {ce::GETRAWFRAMEBUFFER, ce::GETGXINFO},
         {"GXGetDisplayProperties", "GXOpenDisplay", "GXBeginDraw", "GXCloseDisplay"}},
    };
    BootPhone();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t asked = screen().EscapesAsked().size();
        screen().SetFrameBufferEscapes({c.raw, c.gxInfo});
        gapi().SetBitsPerPixel(c.gapiBits);
        gapi().SetBeginDrawFails(c.beginDrawFails);
        gapi().ClearCalls();
        device().debug().Clear();

        CZuFrameBufferInfo info;
        std::memset(&info, 0x5A, sizeof info);
        int mode = -1;
        EXPECT_EQ(ZuGapiOpen(nullptr, &info, &mode), c.mode != ZUGAPI_NONE);
        EXPECT_EQ(mode, c.mode);
        const std::vector<int> escapes = screen().EscapesAsked();
        EXPECT_THAT(std::vector<int>(escapes.begin() + static_cast<std::ptrdiff_t>(asked), escapes.end()),
                    ElementsAreArray(c.escapes));
        EXPECT_THAT(gapi().Calls(), ElementsAreArray(c.gapiCalls));
        if (c.mode == ZUGAPI_NONE) {
            EXPECT_THAT(DebugEntries(), ElementsAre("[Dir-IR] : GAPI Open error"));
            EXPECT_EQ(info.pFramePointer, nullptr);
            EXPECT_FALSE(gapi().IsOpen());
            continue;
        }
        EXPECT_TRUE(DebugEntries().empty());
        EXPECT_EQ(info.wFormat, 1);
        EXPECT_EQ(info.wBPP, 16);
        EXPECT_EQ(info.pFramePointer, ScreenPixels());
        EXPECT_EQ(info.cxStride, 2) << "bytes a pixel, from the bits per pixel";
        EXPECT_EQ(info.cyStride, 960);
        EXPECT_EQ(info.cxPixels, 480);
        EXPECT_EQ(info.cyPixels, 800);

        gapi().ClearCalls();
        ZuGapiClose(mode);
        if (c.mode == ZUGAPI_GAPI) {
            EXPECT_THAT(gapi().Calls(), ElementsAre("GXEndDraw", "GXCloseDisplay"));
            EXPECT_FALSE(gapi().IsOpen());
        } else {
            EXPECT_TRUE(gapi().Calls().empty()) << "modes 1 and 2 hold nothing";
        }
    }
}

TEST_F(FrameBufferTest, DeviceIniTakesTheWaysAway) {
    const struct {
        const char* ini;
        int mode;
    } cases[] = {
        {"", ZUGAPI_RAW},
        {"raw-frame-buffer=missing\n", ZUGAPI_GXINFO},
        {"raw-frame-buffer=missing\ngx-info=missing\n", ZUGAPI_GAPI},
        {"raw-frame-buffer = missing\ngx-info=missing\ngapi-bpp=8\n", ZUGAPI_NONE},
    };
    BootPhone();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        // What the boot step gives the phone from those settings.
        const phone::DeviceSettings settings = phone::ParseDeviceSettings(c.ini, "device.ini");
        phone::BootFrameBuffer(device(), settings, phone::kGapiName);
        CZuFrameBufferInfo info{};
        int mode = -1;
        ZuGapiOpen(nullptr, &info, &mode);
        EXPECT_EQ(mode, c.mode);
        ZuGapiClose(mode);
    }
    for (const char* bad : {"raw-frame-buffer=gone\n", "gx-info=1\n", "gapi-bpp=24\n", "gapi-bpp=\n"}) {
        EXPECT_THROW(phone::ParseDeviceSettings(bad, "device.ini"), std::runtime_error) << bad;
    }
}

// A window's frame buffer is the screen's.
TEST_F(FrameBufferTest, AWindowOpensTheScreensFrameBuffer) {
    BootPhone();
    ce::HWND desktop = ce::GetForegroundWindow();
    ASSERT_NE(desktop, nullptr);
    CZuFrameBufferInfo info{};
    int mode = 0;
    ASSERT_TRUE(ZuGapiOpen(desktop, &info, &mode));
    EXPECT_EQ(mode, ZUGAPI_RAW);
    EXPECT_EQ(info.pFramePointer, ScreenPixels());
    EXPECT_FALSE(ZuGapiOpen(desktop, nullptr, &mode));
    EXPECT_EQ(mode, ZUGAPI_NONE);
}

TEST_F(FrameBufferTest, WritesShowOnTheScreenAndInScreenshots) {
    BootPhone();
    CZuFrameBufferInfo info{};
    int mode = 0;
    ASSERT_TRUE(ZuGapiOpen(nullptr, &info, &mode));
    std::vector<WORD> compose(480 * 800, 0xF800);
    ASSERT_TRUE(ZuFrameBufferWrite(info, ce::RECT{10, 20, 30, 25}, compose.data(), 960));
    const std::vector<WORD> composed = screen().Compose();
    EXPECT_EQ(composed[20 * 480 + 10], 0xF800);
    EXPECT_EQ(composed[24 * 480 + 29], 0xF800);
    EXPECT_EQ(composed[25 * 480 + 10], 0);
    EXPECT_EQ(composed[20 * 480 + 30], 0);
    const auto file = folder() / "shot.png";
    ASSERT_TRUE(screen().WritePng(file));
    ce::test::PngPicture shot;
    ASSERT_TRUE(ce::test::ReadPng(file, shot));
    EXPECT_EQ(shot.CountOther(ce::RECT{10, 20, 30, 25}, ce::RGB(255, 0, 0)), 0);
    EXPECT_EQ(shot.CountOther(ce::RECT{0, 0, 480, 20}, ce::RGB(0, 0, 0)), 0);
}

// Frame buffers of other shapes than the phone's, over memory of the test's own.
TEST(FrameBufferWriteTest, RowsGoWithTheRecordsStridesInsideItsSize) {
    constexpr int kWidth = 6, kHeight = 4;
    std::vector<WORD> source(8 * 8);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<WORD>(0x100 + i);
    const struct {
        const char* name;
        ce::WORD format, bits;
        int xStride, yStride;  // in bytes
        ce::RECT rect;
        bool written;
    } cases[] = {
        {"packed", 1, 16, 2, 12, {0, 0, 6, 4}, true},
        {"padded rows", 1, 16, 2, 20, {1, 1, 5, 3}, true},
        {"spaced pixels", 1, 16, 4, 24, {0, 0, 6, 4}, true},
        {"clipped", 1, 16, 2, 12, {-3, -2, 20, 20}, true},
        {"outside", 1, 16, 2, 12, {6, 0, 9, 4}, true},
        {"RGB555", 2, 16, 2, 12, {0, 0, 6, 4}, false},
        {"8 bits", 3, 8, 1, 6, {0, 0, 6, 4}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ce::BYTE> memory(static_cast<std::size_t>(c.yStride) * kHeight + 64, 0xEE);
        CZuFrameBufferInfo info{c.format, c.bits, memory.data(), c.xStride, c.yStride, kWidth, kHeight};
        EXPECT_EQ(ZuFrameBufferWrite(info, c.rect, source.data(), 16), c.written);
        for (std::size_t at = 0; at < memory.size(); at += 2) {
            const int y = static_cast<int>(at) / c.yStride;
            const int offset = static_cast<int>(at) % c.yStride;
            const int x = offset % c.xStride == 0 ? offset / c.xStride : -1;
            const bool inside = c.written && y < kHeight && x >= 0 && x < kWidth && x >= c.rect.left &&
                                x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
            WORD value = 0;
            std::memcpy(&value, &memory[at], 2);
            const WORD expected = inside ? source[static_cast<std::size_t>(y) * 8 + x] : WORD{0xEEEE};
            ASSERT_EQ(value, expected) << "byte " << at << " (x " << x << ", y " << y << ")";
        }
    }
    CZuFrameBufferInfo none{1, 16, nullptr, 2, 12, kWidth, kHeight};
    EXPECT_FALSE(ZuFrameBufferWrite(none, ce::RECT{0, 0, 1, 1}, source.data(), 16));
}

}  // namespace
