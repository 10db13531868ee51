// The overlay object on the phone's display processor: the descriptor it hands over, the order
// of the library's calls, its failures, and what the screen shows.
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/display_processor.h"
#include "display/mdp_display.h"
#include "platform/debug/debug_sink.h"
#include "platform/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/modules/modules_service.h"
#include "platform/window.h"
#include "tests/support/device_fixture.h"
#include "tests/support/png_picture.h"

namespace {

using ce::WORD;
using testing::ElementsAre;

template <class T>
T FieldAt(const std::vector<ce::BYTE>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

class OverlayTest : public ce::test::DeviceTest {
protected:
    // Only the display processor: no desktop paints the screen behind the test's back.
    void SetUp() override {
        DeviceTest::SetUp();
        phone::BootDisplayProcessor(device(), {}, phone::kDisplayProcessorName);
    }
    void TearDown() override {
        display_.Close();
        DeviceTest::TearDown();
    }

    phone::DisplayProcessor& processor() { return phone::DisplayProcessorOf(device()); }

    // Service, bitmap and surface, as the camera view makes them.
    void Open() {
        ASSERT_TRUE(display_.OpenService());
        ASSERT_TRUE(display_.CreateBackBuffer());
        ASSERT_TRUE(display_.CreateOverlay(nullptr, true));
    }

    WORD* Bits() { return static_cast<WORD*>(display_.GetBits()); }

    // A filled rectangle on the overlay bitmap, through a memory DC as the controls draw.
    void PaintOverlay(const ce::RECT& rect, ce::COLORREF color) {
        ce::HDC screen = ce::GetDC(nullptr);
        ce::HDC dc = ce::CreateCompatibleDC(screen);
        ce::HGDIOBJ previous = ce::SelectObject(dc, display_.Bitmap());
        ce::HBRUSH brush = ce::CreateSolidBrush(color);
        ce::FillRect(dc, &rect, brush);
        ce::SelectObject(dc, previous);
        ce::DeleteObject(brush);
        ce::DeleteDC(dc);
        ce::ReleaseDC(nullptr, screen);
    }

    void PaintScreen(const ce::RECT& rect, ce::COLORREF color) {
        ce::HDC dc = ce::GetDC(nullptr);
        ce::HBRUSH brush = ce::CreateSolidBrush(color);
        ce::FillRect(dc, &rect, brush);
        ce::DeleteObject(brush);
        ce::ReleaseDC(nullptr, dc);
    }

    CMDPDisplay display_;
};

TEST_F(OverlayTest, TheDescriptorHoldsTheOverlaysFieldsAtTheirOffsets) {
    Open();
    const std::vector<phone::MdpCall> calls = processor().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, "MDP_Init");
    const phone::MdpCall& create = calls[1];
    EXPECT_EQ(create.function, "MDP_CreateSurface");
    EXPECT_EQ(create.service, display_.Service());
    EXPECT_EQ(create.bytes, 480u * 800u * 2u);
    const std::vector<ce::BYTE>& desc = create.descriptor;
    ASSERT_EQ(desc.size(), sizeof(CZuMDPSurfaceDesc));
    EXPECT_EQ(FieldAt<ce::DWORD>(desc, 0), sizeof(CZuMDPSurfaceDesc));  // 36 on the phone
    EXPECT_EQ(FieldAt<ce::DWORD>(desc, 4), 9u);
    EXPECT_EQ(FieldAt<ce::DWORD>(desc, 8), 480u);
    EXPECT_EQ(FieldAt<ce::DWORD>(desc, 12), 800u);
    EXPECT_EQ(FieldAt<ce::DWORD>(desc, 16), 0x0040u);
    EXPECT_EQ(FieldAt<ce::DWORD>(desc, 20), 144u);
    EXPECT_EQ(FieldAt<ce::DWORD>(desc, 24), 768000u);
    EXPECT_EQ(FieldAt<void*>(desc, 28), display_.GetBits());
    EXPECT_EQ(FieldAt<ce::DWORD>(desc, 28 + sizeof(void*)), 0u);
    EXPECT_TRUE(display_.IsCreated());
    EXPECT_EQ(display_.m_dwSurfaceId, create.surface);
}

TEST_F(OverlayTest, TheKeyAndAlphaGoOverAsTheSurfaceIsCreated) {
    const struct {
        ce::COLORREF key;
        bool useAlpha;
        int alpha;
        ce::DWORD key565, alphaSent;
    } cases[] = {
        {ce::RGB(0, 8, 0), true, 144, 0x0040, 144},  // the overlay's key, COLORREF 0x000800
        {ce::RGB(255, 255, 255), true, 0, 0xFFFF, 0},
        {ce::RGB(255, 0, 0), false, 144, 0xF800, 256},  // without the flag: opaque
        {ce::RGB(7, 3, 7), true, 256, 0x0000, 256},     // the low bits drop
        {ce::RGB(0x12, 0x34, 0x56), true, 10, 0x11AA, 10},
    };
    ASSERT_TRUE(display_.OpenService());
    ASSERT_TRUE(display_.CreateBackBuffer());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        processor().ClearCalls();
        ASSERT_TRUE(display_.CreateSurface(9, c.key, c.useAlpha, c.alpha, false, nullptr));
        const std::vector<phone::MdpCall> calls = processor().Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(FieldAt<ce::DWORD>(calls.back().descriptor, 16), c.key565);
        EXPECT_EQ(FieldAt<ce::DWORD>(calls.back().descriptor, 20), c.alphaSent);
    }
}

TEST_F(OverlayTest, CreatingTheOverlayKeysTheWholeBitmap) {
    ASSERT_TRUE(display_.OpenService());
    ASSERT_TRUE(display_.CreateBackBuffer());
    std::memset(display_.GetBits(), 0x5A, 480 * 800 * 2);  // a new bitmap holds anything
    ASSERT_TRUE(display_.CreateOverlay(nullptr, true));
    int unkeyed = 0;
    for (int i = 0; i < 480 * 800; ++i) unkeyed += Bits()[i] != 0x0040;
    EXPECT_EQ(unkeyed, 0) << "the last row and column are keyed too";

    // A keyed overlay shown at any alpha leaves the screen as it was.
    PaintScreen(ce::RECT{0, 0, 480, 800}, ce::RGB(255, 255, 255));
    ASSERT_TRUE(display_.DrawOverlay(9, 144));
    const std::vector<WORD> composed = device().screen().Compose();
    int changed = 0;
    for (WORD pixel : composed) changed += pixel != 0xFFFF;
    EXPECT_EQ(changed, 0);
}

TEST_F(OverlayTest, OnlySurfacesNineAndTenAreDrawn) {
    Open();
    processor().ClearCalls();
    EXPECT_TRUE(display_.DrawOverlay(9, 144));
    EXPECT_TRUE(display_.DrawOverlay(10, 0));
    EXPECT_FALSE(display_.DrawOverlay(11, 144));
    EXPECT_FALSE(display_.DrawOverlay(8, 144));
    const std::vector<phone::MdpCall> calls = processor().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(FieldAt<ce::DWORD>(calls[0].descriptor, 20), 144u);
    EXPECT_EQ(FieldAt<ce::DWORD>(calls[1].descriptor, 20), 0u);
    EXPECT_EQ(display_.GetSurface(9), &display_);
    EXPECT_EQ(display_.GetSurface(10), nullptr);
}

TEST_F(OverlayTest, TheStepsNeedWhatComesBeforeThem) {
    // No service: nothing reaches the library.
    ASSERT_TRUE(display_.CreateBackBuffer());
    EXPECT_FALSE(display_.CreateSurface(9, kOverlayKey, true, 144, false, nullptr));
    EXPECT_FALSE(display_.Draw(144));
    EXPECT_FALSE(display_.DestroySurface());
    EXPECT_TRUE(processor().Calls().empty());

    // No bitmap.
    display_.FreeBitmap();
    ASSERT_TRUE(display_.OpenService());
    EXPECT_FALSE(display_.CreateOverlay(nullptr, true));
    EXPECT_FALSE(display_.CreateBitmap(0, 800, 16));
    EXPECT_FALSE(display_.CreateBitmap(480, 0, 16));
    EXPECT_FALSE(display_.CreateBitmap(480, 800, 0));
    EXPECT_THAT(processor().CallNames(), ElementsAre("MDP_Init"));

    // Fill without a DC.
    ASSERT_TRUE(display_.CreateBackBuffer());
    EXPECT_FALSE(display_.CreateSurface(9, kOverlayKey, true, 144, true, nullptr));
    EXPECT_FALSE(display_.IsCreated());

    // 15 bits are kept as 16, in 5-5-5 pixels; an odd width gets its extra pixel.
    ASSERT_TRUE(display_.CreateBitmap(33, 2, 15));
    EXPECT_EQ(display_.m_nBitsPerPixel, 16);
    EXPECT_EQ(display_.m_nExtraPixels, 1);
    ce::DIBSECTION section{};
    ASSERT_NE(ce::GetObject(display_.Bitmap(), sizeof section, &section), 0);
    EXPECT_EQ(section.dsBitfields[0], 0x7C00u);
}

TEST_F(OverlayTest, ASecondOverlayDestroysTheFirstAndOpeningAgainClosesTheService) {
    Open();
    const ce::DWORD first = display_.m_dwSurfaceId;
    const ce::DWORD service = display_.Service();
    ASSERT_TRUE(display_.CreateOverlay(nullptr, false));
    EXPECT_THAT(processor().CallNames(),
                ElementsAre("MDP_Init", "MDP_CreateSurface", "MDP_DestroySurface", "MDP_CreateSurface"));
    EXPECT_EQ(processor().Calls()[2].surface, first);
    EXPECT_EQ(processor().SurfaceCount(), 1u);

    ASSERT_TRUE(display_.InitService());
    EXPECT_EQ(processor().CallNames()[4], "MDP_Deinit");
    EXPECT_EQ(processor().Calls()[4].service, service);
    EXPECT_NE(display_.Service(), service);

    display_.Close();
    EXPECT_EQ(display_.Service(), 0u);
    EXPECT_EQ(display_.Bitmap(), nullptr);
    EXPECT_EQ(display_.DestroyOverlay(), 1);
    EXPECT_EQ(display_.FreeBackBuffer(), 1);
}

TEST_F(OverlayTest, NegativeResultsFailTheStepAndAreLogged) {
    const struct {
        const char* function;
        int result;
        const char* line;  // logged, or null
    } cases[] = {
        {"MDP_Init", -5, "\"[Dir-IR]: Init MDP service fail : 0xfffffffb\"\r\n"},
        {"MDP_CreateSurface", static_cast<int>(0x80070057u), "\"[Dir-IR] : Create MDP service fail : 0x80070057\"\r\n"},
        {"MDP_DrawSurface", -1, nullptr},
        {"MDP_DestroySurface", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        CMDPDisplay display;
        ASSERT_TRUE(display.CreateBackBuffer());
        device().debug().Clear();
        processor().SetResult(c.function, c.result);
        const std::string name = c.function;
        const bool opened = display.OpenService();
        EXPECT_EQ(opened, name != "MDP_Init");
        const bool created = opened && display.CreateOverlay(nullptr, true);
        EXPECT_EQ(created, opened && name != "MDP_CreateSurface");
        if (name == "MDP_CreateSurface") {
            CZuMDPSurfaceDesc cleared{};
            EXPECT_EQ(std::memcmp(&display.m_Desc, &cleared, sizeof cleared), 0);
            EXPECT_EQ(display.m_dwSurfaceId, 0u);
        }
        if (created) {
            EXPECT_EQ(display.DrawOverlay(9, 144), name != "MDP_DrawSurface");
            EXPECT_EQ(display.DestroySurface(), name != "MDP_DestroySurface");
            EXPECT_FALSE(display.IsCreated()) << "a surface the library refused to destroy is given up";
        }
        if (c.line) {
            EXPECT_THAT(DebugEntries(), ElementsAre(c.line));
        } else {
            EXPECT_TRUE(DebugEntries().empty());
        }
        processor().SetResult(c.function, std::nullopt);
        // Left where it can be tried again.
        ASSERT_TRUE(display.OpenService());
        EXPECT_TRUE(display.CreateOverlay(nullptr, true));
        EXPECT_TRUE(display.DrawOverlay(9, 144));
    }
}

TEST_F(OverlayTest, APhoneWithoutTheLibraryHasNoService) {
    ce::ModuleImage empty;
    empty.name = phone::kDisplayProcessorName;
    device().modules().Register(empty);
    device().debug().Clear();
    EXPECT_FALSE(display_.OpenService());
    EXPECT_THAT(DebugEntries(), ElementsAre("\"[Dir-IR]: Init MDP service fail : 0x80004005\"\r\n"));
    EXPECT_EQ(display_.Service(), 0u);
}

// The rectangle of the composed screen as 8-bit RGB, rows top-down.
std::vector<unsigned char> Crop(const std::vector<WORD>& screen, const ce::RECT& rect) {
    std::vector<unsigned char> rgb;
    for (ce::LONG y = rect.top; y < rect.bottom; ++y) {
        for (ce::LONG x = rect.left; x < rect.right; ++x) {
            const ce::COLORREF color = ce::ColorOf565(screen[static_cast<std::size_t>(y) * 480 + x]);
            rgb.insert(rgb.end(), {ce::GetRValue(color), ce::GetGValue(color), ce::GetBValue(color)});
        }
    }
    return rgb;
}

// Surface 9 over a screen of four bands with the live preview behind the key: the overlay's
// red square and white bar mixed in at 144 / 256, its keyed pixels leaving the screen through,
// its black pixels darkening what lies under them.
TEST_F(OverlayTest, SurfaceNineBlendsOverTheScreen) {
    PaintScreen(ce::RECT{0, 0, 16, 48}, ce::RGB(0, 0, 255));
    PaintScreen(ce::RECT{16, 0, 32, 48}, ce::RGB(0, 255, 0));
    PaintScreen(ce::RECT{32, 0, 48, 48}, ce::kScreenKeyColor);
    PaintScreen(ce::RECT{0, 32, 48, 48}, ce::RGB(255, 255, 255));
    std::vector<WORD> preview(16 * 48, 0xFFE0);  // yellow behind the key
    device().screen().SetPreview(32, 0, 16, 48, preview.data(), 16);
    Open();
    PaintOverlay(ce::RECT{8, 8, 40, 24}, ce::RGB(255, 0, 0));
    PaintOverlay(ce::RECT{4, 28, 44, 36}, ce::RGB(255, 255, 255));
    PaintOverlay(ce::RECT{20, 40, 28, 48}, ce::RGB(0, 0, 0));
    ASSERT_TRUE(display_.DrawOverlay(9, 144));

    const std::vector<WORD> composed = device().screen().Compose();
    // Red over blue: each channel over * 144 + under * 112, over 256.
    EXPECT_EQ(composed[10 * 480 + 10], WORD{(17 << 11) | 13});
    EXPECT_EQ(composed[2 * 480 + 2], WORD{0x001F}) << "keyed: the screen itself";
    EXPECT_EQ(composed[2 * 480 + 40], WORD{0xFFE0}) << "keyed over the key: the preview";

    const ce::RECT area{0, 0, 48, 48};
    const std::vector<unsigned char> rgb = Crop(composed, area);
    const std::filesystem::path golden = std::filesystem::path(CAM_DISPLAY_GOLDEN) / "overlay_blend.png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 48;
    image.height = 48;
    image.format = PNG_FORMAT_RGB;
    if (std::getenv("CAM_UPDATE_GOLDEN")) {
        ASSERT_TRUE(png_image_write_to_file(&image, golden.c_str(), 0, rgb.data(), 0, nullptr));
    }
    ce::test::PngPicture expected;
    ASSERT_TRUE(ce::test::ReadPng(golden, expected)) << "no golden " << golden << " (run with CAM_UPDATE_GOLDEN=1)";
    ASSERT_EQ(expected.width, 48);
    ASSERT_EQ(expected.height, 48);
    int differing = 0;
    for (std::size_t i = 0; i < rgb.size(); ++i) differing += rgb[i] != expected.rgb[i];
    EXPECT_EQ(differing, 0);

    // Alpha 0 shows nothing of it; destroying it takes it off the screen.
    ASSERT_TRUE(display_.DrawOverlay(9, 0));
    EXPECT_EQ(device().screen().Compose()[10 * 480 + 10], WORD{0x001F});
    ASSERT_TRUE(display_.DrawOverlay(9, 256));
    EXPECT_EQ(device().screen().Compose()[10 * 480 + 10], WORD{0xF800});
    display_.DestroyOverlay();
    EXPECT_TRUE(device().screen().OverlayNumbers().empty());
}

}  // namespace
