// The screen: window and screen DCs on its surface, the preview layer behind the key colour,
// overlays blended on top, the frame-buffer escapes, and its PNG read back with libpng.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/gdi/gdi_service.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "platform/window/windows.h"
#include "tests/support/device_fixture.h"
#include "tests/support/png_picture.h"

namespace {

using ce::RECT;
using ce::WORD;

constexpr WORD kRed = 0xF800, kBlue = 0x001F, kWhite = 0xFFFF;

class SurfaceTest : public ce::test::DeviceTest {
protected:
    void TearDown() override {
        for (ce::HBRUSH brush : brushes_) ce::DeleteObject(brush);
        EXPECT_EQ(device().gdi().ObjectCount(), 0u) << "objects left behind";
        DeviceTest::TearDown();
    }

    ce::Screen& screen() { return device().screen(); }

    ce::HBRUSH Brush(ce::COLORREF color) {
        brushes_.push_back(ce::CreateSolidBrush(color));
        return brushes_.back();
    }

    // Fills a rectangle of the whole screen through the screen's DC.
    void Paint(const RECT& rect, ce::COLORREF color) {
        ce::HDC dc = ce::GetDC(nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(ce::FillRect(dc, &rect, Brush(color)), 1);
        EXPECT_EQ(ce::ReleaseDC(nullptr, dc), 1);
    }

    static WORD At(const std::vector<WORD>& composed, ce::LONG x, ce::LONG y, ce::LONG width = 480) {
        return composed[static_cast<std::size_t>(y * width + x)];
    }

private:
    std::vector<ce::HBRUSH> brushes_;
};

TEST_F(SurfaceTest, TheScreenDcDrawsOnTheWholeSurface) {
    const ce::SIZE size = screen().Size();
    EXPECT_EQ(size.cx, 480);
    EXPECT_EQ(size.cy, 800);
    std::vector<WORD> composed = screen().Compose();
    ASSERT_EQ(composed.size(), 480u * 800u);
    EXPECT_EQ(At(composed, 0, 0), 0) << "a new screen is black";

    Paint(RECT{-10, -10, 2, 1}, ce::RGB(255, 0, 0));
    Paint(RECT{470, 790, 900, 900}, ce::RGB(0, 0, 255));
    composed = screen().Compose();
    EXPECT_EQ(At(composed, 0, 0), kRed);
    EXPECT_EQ(At(composed, 1, 0), kRed);
    EXPECT_EQ(At(composed, 2, 0), 0);
    EXPECT_EQ(At(composed, 0, 1), 0);
    EXPECT_EQ(At(composed, 479, 799), kBlue);
    EXPECT_EQ(At(composed, 469, 799), 0);

    // A window DC is no memory DC: it keeps the screen and is given back with ReleaseDC.
    ce::HDC dc = ce::GetDC(nullptr);
    ce::HBITMAP other = ce::CreateCompatibleBitmap(dc, 2, 2);
    EXPECT_EQ(ce::SelectObject(dc, other), nullptr);
    EXPECT_FALSE(ce::DeleteDC(dc));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ce::ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(ce::ReleaseDC(nullptr, dc), 0) << "given back once";
    EXPECT_TRUE(ce::DeleteObject(other));
}

TEST_F(SurfaceTest, ThePreviewShowsThroughKeyPixelsOnly) {
    Paint(RECT{10, 10, 20, 20}, ce::kScreenKeyColor);
    Paint(RECT{14, 14, 15, 15}, ce::RGB(255, 0, 0));  // drawn over the key: stays
    Paint(RECT{15, 14, 16, 15}, ce::RGB(0, 8, 8));    // one step from the key: stays
    // An 8 x 8 picture at (12, 12): it shows inside the key area and nowhere else.
    std::vector<WORD> preview(8 * 10, 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) preview[static_cast<std::size_t>(y * 10 + x)] = static_cast<WORD>(0x1000 + y * 8 + x);
    }
    screen().SetPreview(12, 12, 8, 8, preview.data(), 10);
    EXPECT_TRUE(screen().HasPreview());
    preview.assign(preview.size(), 0);  // the layer has its own copy

    const std::vector<WORD> composed = screen().Compose();
    struct Case {
        ce::LONG x, y;
        WORD pixel;
    };
    const Case cases[] = {
        {12, 12, 0x1000},           // the preview's corner
        {19, 19, 0x1000 + 7 * 8 + 7},  // the last key pixel, inside the preview
        {20, 19, 0},                // outside the key area: the screen's black
        {11, 11, 0},                // key pixel outside the preview: black
        {14, 14, kRed},
        {15, 14, ce::Rgb565(ce::RGB(0, 8, 8))},
        {16, 14, 0x1000 + 2 * 8 + 4},
    };
    for (const Case& c : cases) EXPECT_EQ(At(composed, c.x, c.y), c.pixel) << c.x << "," << c.y;

    screen().ClearPreview();
    EXPECT_FALSE(screen().HasPreview());
    EXPECT_EQ(At(screen().Compose(), 12, 12), 0);
}

TEST_F(SurfaceTest, OverlaysBlendOverTheScreenInNumberOrder) {
    Paint(RECT{0, 0, 480, 800}, ce::RGB(255, 255, 255));
    ce::OverlaySurface keyed;
    keyed.x = 1;
    keyed.y = 2;
    keyed.width = 3;
    keyed.height = 1;
    keyed.pixels = {kRed, ce::kScreenKey565, kBlue};
    keyed.keyed = true;
    ASSERT_TRUE(screen().SetOverlay(9, keyed));
    std::vector<WORD> composed = screen().Compose();
    EXPECT_EQ(At(composed, 1, 2), kRed);
    EXPECT_EQ(At(composed, 2, 2), kWhite) << "the overlay's key is left out";
    EXPECT_EQ(At(composed, 3, 2), kBlue);
    EXPECT_EQ(At(composed, 0, 2), kWhite);

    // Half way: each 565 channel mixed by alpha / 256.
    ASSERT_TRUE(screen().SetOverlayAlpha(9, 128));
    composed = screen().Compose();
    EXPECT_EQ(At(composed, 1, 2), (31 << 11) | (31 << 5) | 15);
    EXPECT_EQ(At(composed, 3, 2), (15 << 11) | (31 << 5) | 31);
    ASSERT_TRUE(screen().SetOverlayAlpha(9, 0));
    EXPECT_EQ(At(screen().Compose(), 1, 2), kWhite);

    // A higher number lies on top; a surface may hang over the screen's edge.
    ASSERT_TRUE(screen().SetOverlayAlpha(9, ce::kOverlayOpaque));
    ce::OverlaySurface top;
    top.x = -1;
    top.y = 2;
    top.width = 3;
    top.height = 1;
    top.pixels = {kBlue, kBlue, kBlue};
    ASSERT_TRUE(screen().SetOverlay(10, top));
    composed = screen().Compose();
    EXPECT_EQ(At(composed, 0, 2), kBlue);
    EXPECT_EQ(At(composed, 1, 2), kBlue);
    EXPECT_EQ(At(composed, 3, 2), kBlue) << "from surface 9";
    EXPECT_EQ(screen().OverlayNumbers(), (std::vector<int>{9, 10}));

    ce::OverlaySurface bad = top;
    bad.pixels.pop_back();
    EXPECT_FALSE(screen().SetOverlay(11, bad));
    bad = top;
    bad.alpha = 257;
    EXPECT_FALSE(screen().SetOverlay(11, bad));
    EXPECT_FALSE(screen().SetOverlayAlpha(12, 10));
    EXPECT_TRUE(screen().RemoveOverlay(10));
    EXPECT_FALSE(screen().RemoveOverlay(10));
    EXPECT_EQ(At(screen().Compose(), 0, 2), kWhite);
}

// ---- windows

ce::LRESULT Plain(ce::HWND hwnd, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
    return ce::DefWindowProc(hwnd, message, wParam, lParam);
}

class WindowSurfaceTest : public SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        background_ = Brush(ce::RGB(0, 0, 255));
        ce::WNDCLASS wc{};
        wc.lpfnWndProc = Plain;
        wc.hbrBackground = background_;
        wc.lpszClassName = u"ScreenTestWindow";
        ASSERT_NE(ce::RegisterClass(&wc), 0);
        window_ = ce::CreateWindowEx(0, u"ScreenTestWindow", u"", ce::WS_POPUP | ce::WS_VISIBLE, 100, 200, 50, 40,
                                     nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        Paint(RECT{0, 0, 480, 800}, ce::RGB(255, 255, 255));
    }
    void TearDown() override {
        if (window_) ce::DestroyWindow(window_);
        ce::UnregisterClass(u"ScreenTestWindow", nullptr);
        SurfaceTest::TearDown();
    }

    // The composed screen around the window, '#' for red, 'B' blue, '.' white.
    std::vector<std::string> Around(ce::LONG left, ce::LONG top, ce::LONG right, ce::LONG bottom) {
        const std::vector<WORD> composed = screen().Compose();
        std::vector<std::string> rows;
        for (ce::LONG y = top; y < bottom; ++y) {
            std::string row;
            for (ce::LONG x = left; x < right; ++x) {
                const WORD p = At(composed, x, y);
                row += p == kRed ? '#' : p == kBlue ? 'B' : p == kWhite ? '.' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }

    ce::HWND window_ = nullptr;
    ce::HBRUSH background_ = nullptr;
};

TEST_F(WindowSurfaceTest, AWindowDcDrawsOnlyInsideTheWindow) {
    ce::HDC dc = ce::GetDC(window_);
    ASSERT_NE(dc, nullptr);
    const RECT everything{-1000, -1000, 1000, 1000};
    EXPECT_EQ(ce::FillRect(dc, &everything, Brush(ce::RGB(255, 0, 0))), 1);
    EXPECT_EQ(ce::SetPixel(dc, 0, 0, ce::RGB(0, 0, 255)), ce::RGB(0, 0, 255)) << "(0, 0) is the window's corner";
    EXPECT_EQ(ce::GetPixel(dc, 50, 0), ce::CLR_INVALID);
    EXPECT_EQ(ce::ReleaseDC(window_, dc), 1);
    EXPECT_EQ(Around(98, 198, 102, 202), (std::vector<std::string>{"....", "....", "..B#", "..##"}));
    EXPECT_EQ(Around(148, 238, 152, 242), (std::vector<std::string>{"##..", "##..", "....", "...."}));
}

TEST_F(WindowSurfaceTest, PaintingErasesWithTheClassBrushAndDrawsOnlyTheDamage) {
    // Erase: the whole client area takes the class brush.
    ASSERT_TRUE(ce::InvalidateRect(window_, nullptr, ce::TRUE));
    ASSERT_TRUE(ce::UpdateWindow(window_));
    EXPECT_EQ(Around(99, 199, 101, 201), (std::vector<std::string>{"..", ".B"}));
    EXPECT_EQ(Around(149, 239, 151, 241), (std::vector<std::string>{"B.", ".."}));

    // Without erasing, a paint DC reaches only the damaged rectangle.
    const RECT damage{5, 6, 7, 8};
    ASSERT_TRUE(ce::InvalidateRect(window_, &damage, ce::FALSE));
    ce::PAINTSTRUCT paint{};
    ce::HDC dc = ce::BeginPaint(window_, &paint);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(ce::EqualRect(&paint.rcPaint, &damage));
    const RECT everything{0, 0, 50, 40};
    EXPECT_EQ(ce::FillRect(dc, &everything, Brush(ce::RGB(255, 0, 0))), 1);
    EXPECT_TRUE(ce::EndPaint(window_, &paint));
    EXPECT_EQ(Around(104, 205, 108, 209), (std::vector<std::string>{"BBBB", "B##B", "B##B", "BBBB"}));
}

TEST_F(SurfaceTest, ATurnedDisplayTurnsTheSurface) {
    ASSERT_TRUE(device().windows().SetDisplayOrientation(ce::DMDO_90));
    Paint(RECT{790, 470, 800, 480}, ce::RGB(255, 0, 0));
    const ce::SIZE size = screen().Size();
    EXPECT_EQ(size.cx, 800);
    EXPECT_EQ(size.cy, 480);
    std::vector<WORD> composed = screen().Compose();
    ASSERT_EQ(composed.size(), 800u * 480u);
    EXPECT_EQ(At(composed, 799, 479, 800), kRed);
    EXPECT_EQ(At(composed, 789, 479, 800), 0);

    ASSERT_TRUE(device().windows().SetDisplayOrientation(ce::DMDO_0));
    EXPECT_EQ(screen().Size().cx, 480);
    composed = screen().Compose();
    EXPECT_EQ(At(composed, 479, 0), kRed) << "the panel keeps what was drawn, where the turned view had it";
    EXPECT_EQ(At(composed, 479, 10), 0);
}

// A little-endian field of a record as the display driver wrote it.
template <class T>
T FieldAt(const std::vector<char>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST_F(SurfaceTest, TheFrameBufferEscapesGiveTheSurfacesPixels) {
    ce::HDC dc = ce::GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const std::size_t grow = ce::kPointerGrowth;  // the frame pointer's extra bytes on this host

    std::vector<char> raw(sizeof(ce::RawFrameBufferInfo), '\x5A');
    ASSERT_EQ(ce::ExtEscape(dc, ce::GETRAWFRAMEBUFFER, 0, nullptr, static_cast<int>(raw.size()), raw.data()), 1);
    EXPECT_EQ(FieldAt<WORD>(raw, 0), ce::FORMAT_565);
    EXPECT_EQ(FieldAt<WORD>(raw, 2), 16);
    auto* pixels = FieldAt<WORD*>(raw, 4);
    EXPECT_EQ(FieldAt<int>(raw, 8 + grow), 2);      // x stride
    EXPECT_EQ(FieldAt<int>(raw, 12 + grow), 960);   // y stride
    EXPECT_EQ(FieldAt<int>(raw, 16 + grow), 480);
    EXPECT_EQ(FieldAt<int>(raw, 20 + grow), 800);
    ASSERT_NE(pixels, nullptr);
    pixels[3 * 480 + 7] = kBlue;
    EXPECT_EQ(At(screen().Compose(), 7, 3), kBlue);
    EXPECT_EQ(ce::GetPixel(dc, 7, 3), ce::ColorOf565(kBlue));

    std::vector<char> gx(sizeof(ce::GXDeviceInfo), '\x5A');
    ASSERT_EQ(ce::ExtEscape(dc, ce::GETGXINFO, 0, nullptr, static_cast<int>(gx.size()), gx.data()), 1);
    EXPECT_EQ(FieldAt<WORD*>(gx, 4), pixels);
    EXPECT_EQ(FieldAt<ce::DWORD>(gx, 8 + grow), 960u);   // row bytes
    EXPECT_EQ(FieldAt<ce::DWORD>(gx, 12 + grow), 480u);
    EXPECT_EQ(FieldAt<ce::DWORD>(gx, 16 + grow), 800u);
    EXPECT_EQ(FieldAt<ce::DWORD>(gx, 20 + grow), 16u);
    EXPECT_EQ(FieldAt<ce::DWORD>(gx, 24 + grow) & 0x3C0, ce::kfDirect565);

    // A record that does not fit is refused, not cut.
    EXPECT_EQ(ce::ExtEscape(dc, ce::GETRAWFRAMEBUFFER, 0, nullptr, 4, raw.data()), -1);
    EXPECT_EQ(ce::ExtEscape(dc, ce::GETGXINFO, 0, nullptr, static_cast<int>(gx.size()) - 1, gx.data()), -1);
    EXPECT_EQ(screen().EscapesAsked(),
              (std::vector<int>{ce::GETRAWFRAMEBUFFER, ce::GETGXINFO, ce::GETRAWFRAMEBUFFER, ce::GETGXINFO}));
    ce::ReleaseDC(nullptr, dc);

    // Memory DCs have no frame buffer.
    ce::HDC memory = ce::CreateCompatibleDC(nullptr);
    EXPECT_EQ(ce::ExtEscape(memory, ce::GETRAWFRAMEBUFFER, 0, nullptr, static_cast<int>(raw.size()), raw.data()), 0);
    EXPECT_EQ(ce::ExtEscape(memory, ce::GETGXINFO, 0, nullptr, static_cast<int>(gx.size()), gx.data()), 0);
    EXPECT_TRUE(ce::DeleteDC(memory));
}

TEST_F(SurfaceTest, TheDriverAnswersOnlyTheEscapesItOffers) {
    const struct {
        bool raw, gxInfo;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    ce::HDC dc = ce::GetDC(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw << ", gx info " << c.gxInfo);
        screen().SetFrameBufferEscapes({c.raw, c.gxInfo});
        for (const int escape : {ce::GETRAWFRAMEBUFFER, ce::GETGXINFO}) {
            const int expected = (escape == ce::GETRAWFRAMEBUFFER ? c.raw : c.gxInfo) ? 1 : 0;
            const ce::DWORD asked = static_cast<ce::DWORD>(escape);
            EXPECT_EQ(ce::ExtEscape(dc, ce::QUERYESCSUPPORT, sizeof asked, reinterpret_cast<const char*>(&asked), 0,
                                    nullptr),
                      expected);
            ce::GXDeviceInfo record{};  // the larger record
            EXPECT_EQ(ce::ExtEscape(dc, escape, 0, nullptr, sizeof record, reinterpret_cast<char*>(&record)), expected)
                << escape;
        }
    }
    ce::ReleaseDC(nullptr, dc);
}

TEST_F(SurfaceTest, ThePngHoldsTheComposedScreen) {
    Paint(RECT{0, 0, 480, 400}, ce::RGB(255, 0, 0));
    Paint(RECT{0, 400, 480, 800}, ce::kScreenKeyColor);
    Paint(RECT{100, 100, 101, 101}, ce::RGB(16, 32, 8));
    std::vector<WORD> preview(480 * 400, 0x07E0);
    screen().SetPreview(0, 400, 480, 400, preview.data(), 480);
    const std::vector<WORD> composed = screen().Compose();
    const auto file = folder() / "shot.png";
    std::string error;
    ASSERT_TRUE(screen().WritePng(file, &error)) << error;

    ce::test::PngPicture shot;
    ASSERT_TRUE(ce::test::ReadPng(file, shot));
    EXPECT_EQ(shot.width, 480);
    EXPECT_EQ(shot.height, 800);
    const std::vector<unsigned char>& rgb = shot.rgb;
    ASSERT_EQ(rgb.size(), composed.size() * 3);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < composed.size(); ++i) {
        const ce::COLORREF color = ce::ColorOf565(composed[i]);
        if (rgb[3 * i] != ce::GetRValue(color) || rgb[3 * i + 1] != ce::GetGValue(color) ||
            rgb[3 * i + 2] != ce::GetBValue(color)) {
            ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(rgb[0], 255);                     // red at the top
    EXPECT_EQ(rgb[3 * 480 * 500 + 1], 255);     // the green preview below
    EXPECT_EQ(rgb[3 * (480 * 100 + 100)], 16);  // an exact 565 colour keeps its value

    EXPECT_FALSE(screen().WritePng(folder() / "no" / "such" / "folder.png", &error));
    EXPECT_NE(error.find("folder.png"), std::string::npos) << error;
}

}  // namespace
