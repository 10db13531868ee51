// The date stamp: the stamp box, its text, and its turn, place and blend into a picture; and the
// stamp bitmap the memory plan makes for it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/date_stamp.h"
#include "app/gsensor.h"
#include "app/driver_connection.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/settings.h"
#include "capture/cam_dib.h"
#include "capture/cam_video_type.h"
#include "platform/clock.h"
#include "platform/gdi.h"
#include "platform/kernel/kernel_service.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

using ce::BYTE;
using ce::DWORD;
using Bytes = std::vector<BYTE>;

// The box is this high for each size code tested here; only its width changes, between 100, 200
// and 400.
constexpr int kBoxHeight = 50;

// A 24-bit image, three bytes a pixel (blue, green, red), rows contiguous.
struct Image {
    // The three members must agree: bytes holds width * height * 3 bytes with no row padding. A
    // 24-bit bitmap pads its rows to a multiple of four bytes, so an image copied straight from
    // one needs a width where width * 3 divides by four, as 100, 200 and 400 do.
    int width = 0;
    int height = 0;
    Bytes bytes;
    const BYTE* At(int x, int y) const {
        // There is no range check, so callers keep x and y inside the image.
        return &bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    }
    // Equality covers the width and height as well as the bytes, so images of different shapes
    // never match even when they hold the same number of bytes.
    bool operator==(const Image&) const = default;
};

// Which pixels of an image a blend takes as opaque.
std::vector<bool> OpaqueMask(const Image& image, bool allThree) {
    // The mask is row-major with the image's own width as stride, and starts out all transparent.
    std::vector<bool> mask(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const BYTE* p = image.At(x, y);
            // Without allThree only the blue byte decides, so a pixel with zero blue counts as
            // transparent even if its green or red is set. With allThree one zero byte in any
            // channel is enough to make it transparent. The tests pick the rule by frame type.
            mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] =
                allThree ? (p[0] && p[1] && p[2]) : p[0] != 0;
        }
    }
    return mask;
}

// The image moved by (dx, dy) inside its own size, black where nothing came.
Image Shifted(const Image& image, int dx, int dy) {
    // The output starts black, so the strip that the move uncovers needs no clearing of its own.
    Image out{image.width, image.height, Bytes(image.bytes.size(), 0)};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int tx = x + dx, ty = y + dy;
            // Pixels pushed over an edge are dropped and never wrap to the other side. Both upper
            // bounds matter, since a tx past the width would otherwise land in the next row.
            if (tx < 0 || ty < 0 || tx >= image.width || ty >= image.height) continue;
            std::memcpy(&out.bytes[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(image.width) +
                                    static_cast<std::size_t>(tx)) * 3],
                        image.At(x, y), 3);
        }
    }
    return out;
}

// Quarter turns as the stamp's turn codes name them: 1 clockwise, 2 half, 3 counter-clockwise.
std::vector<bool> Turned(const std::vector<bool>& mask, int w, int h, int turn, int* tw, int* th) {
    *tw = (turn == 1 || turn == 3) ? h : w;
    *th = (turn == 1 || turn == 3) ? w : h;
    // The sizes in tw and th are set before this point because the loop uses the turned width as
    // the row stride of the output. A quarter turn of a 200 x 50 box gives 50 x 200.
    std::vector<bool> out(mask.size());
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            // Each source cell goes to exactly one target cell, so the whole output is filled. For
            // a 200 x 50 box the top-left cell (0, 0) goes to (49, 0) with turn 1, to (199, 49)
            // with turn 2 and to (0, 199) with turn 3. Any other turn leaves the cell where it
            // was.
            int x = c, y = r;
            if (turn == 1) { x = h - 1 - r; y = c; }
            if (turn == 2) { x = w - 1 - c; y = h - 1 - r; }
            if (turn == 3) { x = r; y = w - 1 - c; }
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(*tw) + static_cast<std::size_t>(x)] =
                mask[static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c)];
        }
    }
    return out;
}

// A picture's luma samples by frame type: the Y plane, or every other byte of packed 4:2:2.
BYTE LumaAt(const Bytes& frame, DWORD type, int width, int x, int y) {
    // The index counts pixels, not bytes. In the packed type each pixel takes two bytes with luma
    // first, so pixel 10 is at byte 20; in the 4:2:0 types the Y plane comes first and pixel 10 is
    // byte 10.
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    return type == CAM_YUV422_Y0CbY1Cr ? frame[at * 2] : frame[at];
}

std::size_t FrameBytes(DWORD type, int w, int h) {
    // For 640 x 480 the area is 307200, which makes 614400 bytes for packed 4:2:2 and 460800 for
    // the two 4:2:0 types, whose chroma adds half the area again.
    const std::size_t area = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    return type == CAM_YUV422_Y0CbY1Cr ? area * 2 : area * 3 / 2;
}

// The camera's object on a fresh phone with its 480 x 800 main window, one still profile on the
// main camera, and the local time 2008-10-13 14:05:09.
class DateStampTest : public CameraAppTest {
protected:
    void RunStamped(const Body& body) {
        RunInCamera([&](CZuCameraApp& app) {
            // The clock is fixed so that the tests can spell out the expected text, 2008/10/13
            // 14:05. The day above 12 and the distinct month make swapped date fields visible.
            ce::SYSTEMTIME now{};
            now.wYear = 2008;
            now.wMonth = 10;
            now.wDay = 13;
            now.wHour = 14;
            now.wMinute = 5;
            now.wSecond = 9;
            ASSERT_TRUE(ce::SetLocalTime(&now));
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = ce::DefWindowProc;
            wc.lpszClassName = u"StampMain";
            ASSERT_NE(ce::RegisterClass(&wc), 0);
            // The window has to exist before the body runs: Expected takes its font from this
            // window's device context.
            app.MainWindow().m_hWnd = ce::CreateWindow(u"StampMain", u"", ce::WS_POPUP, 0, 0, 480, 800, nullptr, nullptr,
                                          nullptr, nullptr);
            ASSERT_NE(app.MainWindow().m_hWnd, nullptr);
            // SelectSize writes into profile 0, so that profile is made the current one before a
            // size is chosen.
            app.Settings().m_nProfileCount = 1;
            app.Settings().SetProfile(0);
            app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, 1);
            // This is the default for tests that choose no size of their own: code 0x40, which
            // means a 200 x 50 box and a font height of 24.
            SelectSize(app, 0x40);
            // A failed ASSERT inside the body returns from the body only, so the cleanup below
            // still runs.
            body(app);
            // A body may have had the memory plan make this bitmap, so it is freed here before the
            // camera object goes away.
            CamGFunc::DeleteDIB(&app.DateStamp().m_dibStamp);
            ce::DestroyWindow(app.MainWindow().m_hWnd);
            // The handle is cleared so that the camera's own shutdown does not find a window that
            // is already destroyed.
            app.MainWindow().m_hWnd = nullptr;
        });
    }
    static void SelectSize(CZuCameraApp& app, DWORD sizeCode) { app.Settings().m_profiles[0].dwSizeCode[1] = sizeCode; }
    static void SetImageValue(const char16_t* name, DWORD type, const void* data, DWORD size) {
        // The key is opened if it is there and created if not, so several values can be set one
        // after another. The size is in bytes, and for a string it includes the terminator.
        ce::HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\Image", 0, nullptr, 0, 0,
                                     nullptr, &key, &disposition),
                  ce::ERROR_SUCCESS);
        ASSERT_EQ(ce::RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size), ce::ERROR_SUCCESS);
        ce::RegCloseKey(key);
    }
    static void SetFormat(const std::u16string& format) {
        // The terminator is counted, so an empty format is still written as a two-byte value. That
        // keeps the empty format a different case from a value that is not there at all.
        SetImageValue(u"StampFormat", ce::REG_SZ, format.c_str(),
                      static_cast<DWORD>((format.size() + 1) * sizeof(char16_t)));
    }

    // What DrawDateStamp draws into a cleared w x h bitmap at a location.
    static Image Drawn(CZuCameraApp& app, int w, int h, int fontHeight, DWORD location) {
        // The bitmap has the size the caller gives, not the size the current size code would give,
        // so the two must be matched by the caller. The last two numbers passed to DrawDateStamp
        // are the side and the top or bottom margin, 15 and 5. The location stays set in the
        // settings after the call.
        CamDIB dib;
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_EQ(CamGFunc::CreateDIB(w, h, &dib, 24, 1), 1);
        app.Settings().m_dwStampLocation = location;
        app.DateStamp().DrawDateStamp(dib.hBitmap, w, h, fontHeight, 15, 5);
        // The pixels are copied out before DeleteDIB, because pBits points into memory that
        // belongs to the bitmap.
        Image image{w, h, Bytes(static_cast<const BYTE*>(dib.pBits),
                                static_cast<const BYTE*>(dib.pBits) + static_cast<std::size_t>(w) * h * 3)};
        CamGFunc::DeleteDIB(&dib);
        return image;
    }
    // The text drawn at the bitmap's top-left in the main window's font at that height.
    static Image Expected(CZuCameraApp& app, const std::u16string& text, int w, int h, int fontHeight,
                          ce::COLORREF colour, ce::SIZE* extent = nullptr) {
        // This builds the reference picture with plain GDI calls, without going through the stamp
        // code, so a comparison with Drawn checks the text, font, colour and position together.
        CamDIB dib;
        EXPECT_EQ(CamGFunc::CreateDIB(w, h, &dib, 24, 1), 1);
        const ce::HDC window = ce::GetDC(app.MainWindow().m_hWnd);
        ce::LOGFONT logFont{};
        // GetObject fills a copy of the font's description. Only the height of the copy is
        // changed, so the face and weight stay those of the window and the window's own font is
        // untouched.
        ce::GetObject(ce::GetCurrentObject(window, ce::OBJ_FONT), sizeof logFont, &logFont);
        logFont.lfHeight = fontHeight;
        const ce::HFONT font = ce::CreateFontIndirect(&logFont);
        const ce::HDC dc = ce::CreateCompatibleDC(window);
        ce::ReleaseDC(app.MainWindow().m_hWnd, window);
        const ce::HGDIOBJ oldBitmap = ce::SelectObject(dc, dib.hBitmap);
        const ce::HGDIOBJ oldFont = ce::SelectObject(dc, font);
        // With a transparent background the pixels between the strokes stay black, which the masks
        // later read as not opaque.
        ce::SetBkMode(dc, ce::TRANSPARENT);
        ce::SetTextColor(dc, colour);
        // The extent depends on the selected font, so it is measured while the new font is still
        // in the device context.
        if (extent) ce::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), extent);
        ce::RECT rect{0, 0, w, h};
        // DT_NOPREFIX keeps an ampersand in the text from being taken as an underline mark.
        ce::DrawText(dc, text.c_str(), -1, &rect, ce::DT_SINGLELINE | ce::DT_NOPREFIX);
        // The old objects go back first, since a font or bitmap must not be deleted while it is
        // selected into a device context.
        ce::SelectObject(dc, oldFont);
        ce::SelectObject(dc, oldBitmap);
        ce::DeleteObject(font);
        ce::DeleteDC(dc);
        Image image{w, h, Bytes(static_cast<const BYTE*>(dib.pBits),
                                static_cast<const BYTE*>(dib.pBits) + static_cast<std::size_t>(w) * h * 3)};
        CamGFunc::DeleteDIB(&dib);
        return image;
    }
};

TEST_F(DateStampTest, TheBoxFollowsTheSizeCode) {
    struct Case {
        DWORD sizeCode;
        int width;
    };
    // The width is not a simple threshold on the code: 0x100 gives 200 although 0x80 below it and
    // 0x200 above it give 400. Codes 0 and 1 also give 200.
    const Case cases[] = {{4, 100},     {8, 100},     {0x10, 200},  {0x20, 200},  {0x40, 200}, {0x80, 400},
                          {0x200, 400}, {0x400, 400}, {0x800, 400}, {0x100, 200}, {1, 200},    {0, 200}};
    RunStamped([&](CZuCameraApp& app) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sizeCode);
            SelectSize(app, c.sizeCode);
            CamSize box;
            app.DateStamp().GetStampSize(box);
            EXPECT_EQ(box.cx, c.width);
            EXPECT_EQ(box.cy, kBoxHeight);
        }
    });
}

TEST_F(DateStampTest, TheTextIsTheDateInTheFormatAndTheTimeInTheStampColour) {
    struct Case {
        const char* what;
        bool set;  // false: no StampFormat value at all
        std::u16string format;
        std::u16string text;
    };
    const std::u16string kDefault = u"2008/10/13 14:05";
    // A format may use up to three integer conversions, filled with year, month and day in that
    // order, and the time is appended after a space. In the hex and octal case 2008 becomes 7d8,
    // the month 10 becomes octal 12 and the day 13 becomes D. A format that is not accepted is
    // replaced as a whole by the default, even when part of it was usable, as in the one with a
    // percent at the end.
    const Case cases[] = {
        {"no value", false, u"", kDefault},
        {"empty", true, u"", kDefault},
        {"day first", true, u"%3$d", kDefault},
        {"three conversions with flags, widths and sizes", true, u"%ld-%2hd-%-3d|", u"2008-10-13 | 14:05"},
        {"fewer conversions", true, u"Year %d", u"Year 2008 14:05"},
        {"literal percent", true, u"%d%%%02d", u"2008%10 14:05"},
        {"hex and octal", true, u"%x.%o.%X", u"7d8.12.D 14:05"},
        {"text conversion", true, u"%s/%02d/%02d", kDefault},
        {"narrow text", true, u"%S", kDefault},
        {"written count", true, u"%n%d", kDefault},
        {"four conversions", true, u"%d%d%d%d", kDefault},
        {"width from an argument", true, u"%*d", kDefault},
        {"64-bit size", true, u"%I64d", kDefault},
        {"a float", true, u"%f", kDefault},
        {"a wide width", true, u"%100d", kDefault},
        {"a wide precision", true, u"%.100d", kDefault},
        {"a percent at the end", true, u"%d/%", kDefault},
        {"an unknown letter", true, u"%q", kDefault},
    };
    const ce::COLORREF colour = 0x00302010;  // red 0x10, green 0x20, blue 0x30
    RunStamped([&](CZuCameraApp& app) {
        SetImageValue(u"StampTxtColor", ce::REG_DWORD, &colour, sizeof colour);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The case without a value must stay first. Nothing deletes StampFormat once it is
            // written, so later in the list such a case would still see the format of the case
            // before it.
            if (c.set) SetFormat(c.format);
            // Location 5 lies outside 0..3, so the text starts at the top-left corner without
            // margins, just where Expected draws it.
            const Image drawn = Drawn(app, 400, kBoxHeight, 24, 5);
            EXPECT_TRUE(drawn == Expected(app, c.text, 400, kBoxHeight, 24, colour));
        }
        // Fully covered pixels carry the colour with blue first.
        SetFormat(u"");
        const Image drawn = Drawn(app, 400, kBoxHeight, 24, 5);
        // Pixels at the edge of a stroke may be only partly covered and so darker. The search
        // takes the pixel with the most blue as a fully covered one; starting at -1 lets the first
        // pixel in even if it is black.
        int brightest = -1;
        BYTE best[3]{};
        for (int y = 0; y < drawn.height; ++y) {
            for (int x = 0; x < drawn.width; ++x) {
                const BYTE* p = drawn.At(x, y);
                if (p[0] > brightest) {
                    brightest = p[0];
                    std::memcpy(best, p, 3);
                }
            }
        }
        EXPECT_EQ(best[0], 0x30);
        EXPECT_EQ(best[1], 0x20);
        EXPECT_EQ(best[2], 0x10);
    });
}

TEST_F(DateStampTest, TheLocationPutsTheTextInACornerInsideTheMargins) {
    constexpr int kW = 400;
    RunStamped([&](CZuCameraApp& app) {
        ce::SIZE text{};
        // No StampTxtColor is written in this test, so this is the colour used by default: blue
        // 0x32, green 0xDC, red 0xF5. The call is made for the measured extent and its picture is
        // dropped.
        Expected(app, u"2008/10/13 14:05", kW, kBoxHeight, 20, 0x32DCF5, &text);
        ASSERT_GT(text.cx, 0);
        // The margin is kept between the text and the box's edge. A text 160 wide and 20 high
        // would start at 400 - 160 - 15 = 225 and 50 - 20 - 5 = 25.
        const int right = kW - text.cx - 15;
        const int bottom = kBoxHeight - text.cy - 5;
        // Any location other than 0..3 draws at the top-left corner without margins.
        const Image origin = Drawn(app, kW, kBoxHeight, 20, 5);
        EXPECT_TRUE(origin == Expected(app, u"2008/10/13 14:05", kW, kBoxHeight, 20, 0x32DCF5));
        struct Case {
            DWORD location;
            int dx, dy;
        };
        // For 0..3 the bits can be read apart: bit 1 set means left, bit 0 set means top. The last
        // two rows are values outside that range and expect no shift.
        const Case cases[] = {{0, right, bottom}, {1, right, 5}, {2, 15, bottom}, {3, 15, 5}, {4, 0, 0}, {0xFFFFFFFF, 0, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.location);
            EXPECT_TRUE(Drawn(app, kW, kBoxHeight, 20, c.location) == Shifted(origin, c.dx, c.dy));
        }
    });
}

// Each placement's luma writes are exactly the (turned) stamp's opaque pixels at the corner's
// position; nothing else of the picture changes but the chroma of blocks with opaque pixels.
TEST_F(DateStampTest, ThePictureTakesTheTurnedStampAtItsCornerAndNothingElse) {
    constexpr int kW = 640, kH = 480;
    constexpr int kBox = 200;  // size code 0x40, font 24
    struct Case {
        const char* what;
        DWORD type;
        int rotationIndex;
        DWORD location;
        int turn;
        int x, y;  // the turned box's top-left in the picture
    };
    // In driver frames the rotation index sets both the turn and the corner, while the location
    // only moves the text inside the box; location 3 with index 0 still lands bottom-right. In
    // planar and packed frames the location picks the corner and the index has no effect, which is
    // why those rows mix indices but expect turn 0. A turned box is 50 wide, hence kW - 50.
    const Case cases[] = {
        {"driver frame upright: bottom-right", CAM_YUV420_LINE_PACKED, 0, 3, 0, kW - kBox, kH - 50},
        {"driver frame, index 1: turned counter-clockwise, top-right", CAM_YUV420_LINE_PACKED, 1, 0, 3, kW - 50, 0},
        {"driver frame, index 2: half turn, top-left", CAM_YUV420_LINE_PACKED, 2, 0, 2, 0, 0},
        {"driver frame, index 3: turned clockwise, bottom-left", CAM_YUV420_LINE_PACKED, 3, 0, 1, 0, kH - kBox},
        {"planar, location 0: bottom-right", CAM_YUV420_PLANAR, 1, 0, 0, kW - kBox, kH - 50},
        {"planar, location 1: top-right", CAM_YUV420_PLANAR, 2, 1, 0, kW - kBox, 0},
        {"planar, location 2: bottom-left", CAM_YUV420_PLANAR, 0, 2, 0, 0, kH - 50},
        {"planar, location 3: top-left", CAM_YUV420_PLANAR, 3, 3, 0, 0, 0},
        {"packed, location 0: bottom-right", CAM_YUV422_Y0CbY1Cr, 1, 0, 0, kW - kBox, kH - 50},
        {"packed, location 1: top-right", CAM_YUV422_Y0CbY1Cr, 0, 1, 0, kW - kBox, 0},
        {"packed, location 2: bottom-left", CAM_YUV422_Y0CbY1Cr, 0, 2, 0, 0, kH - 50},
        {"packed, location 3: top-left", CAM_YUV422_Y0CbY1Cr, 0, 3, 0, 0, 0},
    };
    RunStamped([&](CZuCameraApp& app) {
        // The scratch buffer holds one box at three bytes a pixel, 200 * 50 * 3 = 30000 bytes.
        Bytes temp(static_cast<std::size_t>(kBox) * 50 * 3);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Image stamp = Drawn(app, kBox, kBoxHeight, 24, c.location);
            int tw = 0, th = 0;
            // Packed frames take a stamp pixel only when its three bytes are all nonzero; the
            // 4:2:0 types look at blue alone. The expected mask follows the same split.
            const std::vector<bool> expected =
                Turned(OpaqueMask(stamp, c.type == CAM_YUV422_Y0CbY1Cr), kBox, kBoxHeight, c.turn, &tw, &th);
            // A blank stamp would match an untouched picture, so the mask must hold a real amount
            // of text before the comparison means anything.
            ASSERT_GT(std::count(expected.begin(), expected.end(), true), 100);

            const std::size_t lumaBytes = static_cast<std::size_t>(kW) * kH;
            Bytes frame(FrameBytes(c.type, kW, kH), 0);
            // Luma starts at 0, so any nonzero sample was written by the stamp. The 4:2:0 chroma
            // starts at the neutral 0x80, and the copy taken next shows later which chroma bytes
            // changed.
            if (c.type != CAM_YUV422_Y0CbY1Cr) std::fill(frame.begin() + static_cast<std::ptrdiff_t>(lumaBytes), frame.end(), 0x80);
            const Bytes before = frame;
            app.Settings().m_dwStampLocation = c.location;
            app.DateStamp().PlaceDateStampTurned(frame.data(), temp.data(), kW, kH, c.type, c.rotationIndex);

            // Mismatches are counted and checked once, so a misplaced stamp gives one failure
            // rather than thousands.
            int wrong = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    const int sx = x - c.x, sy = y - c.y;
                    const bool inBox = sx >= 0 && sy >= 0 && sx < tw && sy < th;
                    // The box test must come first: a negative sx or sy cast to an unsigned size
                    // would index far outside the mask.
                    const bool opaque =
                        inBox && expected[static_cast<std::size_t>(sy) * static_cast<std::size_t>(tw) + static_cast<std::size_t>(sx)];
                    if ((LumaAt(frame, c.type, kW, x, y) != 0) != opaque) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0);
            if (c.type == CAM_YUV422_Y0CbY1Cr) continue;
            // Chroma changes only inside the box's blocks.
            const int cw = kW / 2;
            for (std::size_t i = lumaBytes; i < frame.size(); ++i) {
                if (frame[i] == before[i]) continue;
                const std::size_t at = i - lumaBytes;
                int bx = 0, by = 0;
                if (c.type == CAM_YUV420_LINE_PACKED) {
                    by = static_cast<int>(at / kW);
                    // Each chroma row here is kW bytes of interleaved pairs, so two bytes make one
                    // block. Offset 215 * 640 + 441 is row 215, block 220, which covers the pixels
                    // from (440, 430), the corner of the upright box.
                    bx = static_cast<int>(at % kW) / 2;
                } else {
                    // The two chroma planes follow each other, 320 * 240 = 76800 bytes each. The
                    // remainder folds the second onto the first, so offset 76805 is again block 5
                    // of row 0.
                    const std::size_t plane = at % (static_cast<std::size_t>(cw) * (kH / 2));
                    by = static_cast<int>(plane / cw);
                    bx = static_cast<int>(plane % cw);
                }
                // Testing a block's top-left pixel is enough because the box positions and sizes
                // used here are even, so no 2 x 2 block straddles an edge of the box.
                EXPECT_TRUE(bx * 2 >= c.x && bx * 2 < c.x + tw && by * 2 >= c.y && by * 2 < c.y + th)
                    << "chroma of block " << bx << "," << by;
            }
        }
    });
}

// The capture's stamp turns by the rotation index of the way the phone was held at the key.
TEST_F(DateStampTest, TheCapturesStampTurnsForTheWayThePhoneWasHeld) {
    constexpr int kW = 640, kH = 480;
    RunStamped([&](CZuCameraApp& app) {
        Bytes temp(static_cast<std::size_t>(200) * 50 * 3);
        for (const DWORD orientation : {ce::DMDO_0, ce::DMDO_90, ce::DMDO_180, ce::DMDO_270}) {
            SCOPED_TRACE(orientation);
            // PlaceDateStamp takes no index; it has to work it out from this stored orientation.
            // The second frame is given the index directly, and the two must come out byte for
            // byte the same.
            app.GSensor().m_dwKeyOrientation = orientation;
            Bytes held(FrameBytes(CAM_YUV420_LINE_PACKED, kW, kH), 0);
            Bytes turned = held;
            app.DateStamp().PlaceDateStamp(held.data(), temp.data(), kW, kH, CAM_YUV420_LINE_PACKED);
            app.DateStamp().PlaceDateStampTurned(turned.data(), temp.data(), kW, kH, CAM_YUV420_LINE_PACKED,
                                                 CGSensor::GetRotationIndex(orientation));
            EXPECT_TRUE(held == turned);
            // Two untouched frames would also be equal, so at least one byte has to be nonzero.
            EXPECT_NE(std::count(held.begin(), held.end(), 0), static_cast<std::ptrdiff_t>(held.size()));
        }
    });
}

TEST_F(DateStampTest, TheStampIsClippedToThePicture) {
    constexpr std::size_t kGuard = 4096;
    struct Case {
        const char* what;
        DWORD type;
        int width, height;
        DWORD location;
        DWORD sizeCode;
    };
    // The 4:2:0 5 MP frames put the box's bottom edge at 1944 + 8 = 1952, so its top is row 1902
    // and the last 8 of its 50 rows fall outside. In the 64 x 32 pictures a 400 x 50 box in the
    // bottom-right corner would start at (-336, -18), so clipping is needed at the left and top
    // too.
    const Case cases[] = {
        {"5 MP driver frame placed as if 8 rows taller", CAM_YUV420_LINE_PACKED, 2592, 1944, 0, 0x800},
        {"5 MP planar frame placed as if 8 rows taller", CAM_YUV420_PLANAR, 2592, 1944, 2, 0x800},
        {"5 MP packed frame", CAM_YUV422_Y0CbY1Cr, 2592, 1944, 0, 0x800},
        {"a picture smaller than the box, bottom-right", CAM_YUV420_LINE_PACKED, 64, 32, 0, 0x80},
        {"a picture smaller than the box, top-left", CAM_YUV420_PLANAR, 64, 32, 3, 0x80},
        {"a packed picture smaller than the box", CAM_YUV422_Y0CbY1Cr, 64, 32, 0, 0x80},
        {"a packed picture smaller than the box, top-right", CAM_YUV422_Y0CbY1Cr, 64, 32, 1, 0x80},
    };
    RunStamped([&](CZuCameraApp& app) {
        Bytes temp(400 * 50 * 3);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SelectSize(app, c.sizeCode);
            const std::size_t size = FrameBytes(c.type, c.width, c.height);
            // The picture sits between two guard bands filled with 0xA5, so a write just before or
            // after it changes a band and is seen.
            Bytes buffer(kGuard + size + kGuard, 0xA5);
            BYTE* picture = buffer.data() + kGuard;
            std::fill(picture, picture + size, 0);
            app.Settings().m_dwStampLocation = c.location;
            app.DateStamp().PlaceDateStampTurned(picture, temp.data(), c.width, c.height, c.type, 0);
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + kGuard, [](BYTE b) { return b == 0xA5; }));
            EXPECT_TRUE(std::all_of(buffer.end() - kGuard, buffer.end(), [](BYTE b) { return b == 0xA5; }));
        }
        // The 5 MP driver frame keeps the stamp's upper 42 rows, at rows 1902..1943 and the box's
        // columns from 2192.
        SelectSize(app, 0x800);
        const Image stamp = Drawn(app, 400, kBoxHeight, 50, 0);
        const std::vector<bool> mask = OpaqueMask(stamp, false);
        Bytes frame(FrameBytes(CAM_YUV420_LINE_PACKED, 2592, 1944), 0);
        app.Settings().m_dwStampLocation = 0;
        app.DateStamp().PlaceDateStampTurned(frame.data(), temp.data(), 2592, 1944, CAM_YUV420_LINE_PACKED, 0);
        int wrong = 0, kept = 0;
        // The window also covers rows above and columns left of the box, so a stamp placed at the
        // unshifted row 1894 would be counted as wrong.
        for (int y = 1852; y < 1944; ++y) {
            for (int x = 2100; x < 2592; ++x) {
                // sx needs no upper check, as the last column gives 2591 - 2192 = 399, still
                // inside the 400-wide mask.
                const int sx = x - 2192, sy = y - 1902;
                const bool opaque = sx >= 0 && sy >= 0 && sy < 42 &&
                                    mask[static_cast<std::size_t>(sy) * 400 + static_cast<std::size_t>(sx)];
                const bool written = frame[static_cast<std::size_t>(y) * 2592 + static_cast<std::size_t>(x)] != 0;
                wrong += written != opaque;
                kept += written;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(kept, 500);
    });
}

TEST_F(DateStampTest, TheSoftwareZoomPutsASmallerStampInTheCropsCorner) {
    constexpr int kW = 640, kH = 480;
    RunStamped([&](CZuCameraApp& app) {
        app.DriverConnection().m_bSoftZoom = 1;
        app.Settings().m_prefs.byZoomStep = 10;
        const CamSize crop = app.DriverConnection().GetCropSize(10, kW, kH);
        // The numbers further down are worked out from this crop, so the test stops here if the
        // zoom step yields another size.
        ASSERT_EQ(crop.cx, 508);
        ASSERT_EQ(crop.cy, 384);
        // Font 24 scaled by 508 / 640; the crop centred: left 66, top 48.
        const std::vector<bool> mask = OpaqueMask(Drawn(app, 200, kBoxHeight, 19, 0), false);
        Bytes frame(FrameBytes(CAM_YUV420_PLANAR, kW, kH), 0);
        Bytes temp(200 * 50 * 3);
        app.Settings().m_dwStampLocation = 0;
        app.DateStamp().PlaceDateStampTurned(frame.data(), temp.data(), kW, kH, CAM_YUV420_PLANAR, 0);
        // The margins of the crop are (640 - 508) / 2 = 66 and (480 - 384) / 2 = 48, so the box
        // starts at (374, 382) and ends at the crop's corner, not the picture's.
        const int x0 = 66 + 508 - 200, y0 = 48 + 384 - 50;
        int wrong = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const int sx = x - x0, sy = y - y0;
                const bool opaque = sx >= 0 && sy >= 0 && sx < 200 && sy < 50 &&
                                    mask[static_cast<std::size_t>(sy) * 200 + static_cast<std::size_t>(sx)];
                wrong += (frame[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)] != 0) != opaque;
            }
        }
        EXPECT_EQ(wrong, 0);
    });
}

// The text's height follows the size code: 12 for codes 4 and 8, 20 for 0x10, 50 for 0x80 and
// above, 24 for the others; the picture takes exactly the text of that height at its corner.
TEST_F(DateStampTest, TheFontHeightFollowsTheSizeCode) {
    constexpr int kW = 640, kH = 480;
    struct Case {
        DWORD code;
        int box;
        int font;
    };
    // The box width and font height do not go together: 0x10 and 0x20 share a 200-wide box but use
    // 20 and 24. The picture is 640 x 480 throughout, so only the code can cause the change in
    // height.
    const Case cases[] = {{4, 100, 12}, {8, 100, 12}, {0x10, 200, 20}, {0x20, 200, 24},
                          {0x40, 200, 24}, {0x80, 400, 50}, {0x200, 400, 50}, {0x800, 400, 50}};
    RunStamped([&](CZuCameraApp& app) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            SelectSize(app, c.code);
            // The mask is drawn at the height from the table, so a picture stamped at another
            // height fails the pixel comparison.
            const std::vector<bool> mask = OpaqueMask(Drawn(app, c.box, kBoxHeight, c.font, 0), false);
            Bytes frame(FrameBytes(CAM_YUV420_PLANAR, kW, kH), 0);
            Bytes temp(static_cast<std::size_t>(c.box) * kBoxHeight * 3);
            app.Settings().m_dwStampLocation = 0;
            app.DateStamp().PlaceDateStampTurned(frame.data(), temp.data(), kW, kH, CAM_YUV420_PLANAR, 0);
            const int x0 = kW - c.box, y0 = kH - kBoxHeight;
            int wrong = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    const int sx = x - x0, sy = y - y0;
                    const bool opaque = sx >= 0 && sy >= 0 && sx < c.box && sy < kBoxHeight &&
                                        mask[static_cast<std::size_t>(sy) * static_cast<std::size_t>(c.box) +
                                             static_cast<std::size_t>(sx)];
                    wrong += (frame[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)] != 0) != opaque;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    });
}

TEST_F(DateStampTest, OtherFormatsAndNoPictureAreLeftAlone) {
    RunStamped([&](CZuCameraApp& app) {
        Bytes temp(200 * 50 * 3);
        for (const DWORD type : {CAM_RGB565, CAM_BGR24, CAM_YUV422_CrY1CbY0, CAM_YUV422_PLANAR}) {
            SCOPED_TRACE(type);
            // Three bytes a pixel is enough for the largest of these formats; the ones with two
            // bytes use only the front of the buffer.
            Bytes frame(640 * 480 * 3, 0);
            app.DateStamp().PlaceDateStampTurned(frame.data(), temp.data(), 640, 480, type, 0);
            EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](BYTE b) { return b == 0; }));
        }
        // With no picture the call just has to return; there is nothing to compare.
        app.DateStamp().PlaceDateStamp(nullptr, temp.data(), 640, 480, CAM_YUV420_LINE_PACKED);
    });
}

// The stamp bitmap is planned and made only while the device supports the stamp, the setting
// is on and the kind stamps its pictures; the plan lets it go with its mask bit.
TEST_F(DateStampTest, TheMemoryPlanMakesTheStampBitmapOnlyWhenItIsUsed) {
    struct Case {
        const char* what;
        bool supported, on;
        DWORD kind;
        bool planned;
    };
    const Case cases[] = {
        {"photo", true, true, CAPTYPE_PHOTO, true},
        {"picture theme", true, true, CAPTYPE_TEMPLATE, true},
        {"burst", true, true, CAPTYPE_BURST, true},
        {"sport", true, true, CAPTYPE_SPORT, true},
        {"GPS photo", true, true, CAPTYPE_GPS_PHOTO, true},
        {"video", true, true, CAPTYPE_VIDEO, false},
        {"contact picture", true, true, CAPTYPE_CONTACT, false},
        {"panorama", true, true, CAPTYPE_PANORAMA, false},
        {"setting off", true, false, CAPTYPE_PHOTO, false},
        {"not supported", false, true, CAPTYPE_PHOTO, false},
    };
    RunStamped([&](CZuCameraApp& app) {
        device().kernel().SetPhysicalMemory(128u << 20, 64u << 20);
        // The plan works out of this arena, which is reserved once for the whole list of cases and
        // released after it.
        ASSERT_EQ(app.MemoryPlan().m_arena.Reserve(8u << 20), 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            app.Settings().m_profiles[0].dwKind = c.kind;
            // Both flags are set or cleared explicitly in each case, so nothing carries over from
            // the case before.
            app.Modes().m_dwOptions = c.supported ? (app.Modes().m_dwOptions | OPT_DATE_STAMP) : (app.Modes().m_dwOptions & ~OPT_DATE_STAMP);
            app.Settings().m_prefs.dwWordA = c.on ? (app.Settings().m_prefs.dwWordA | PREFA_DATE_STAMP) : (app.Settings().m_prefs.dwWordA & ~PREFA_DATE_STAMP);
            DWORD without = 0, with = 0;
            // Asking once without and once with the stamp bit isolates the stamp's share of the
            // total: 200 * 50 * 3 = 30000 bytes when it is planned, otherwise nothing.
            ASSERT_TRUE(app.MemoryPlan().CalMemRequired(0, 0, &without));
            ASSERT_TRUE(app.MemoryPlan().CalMemRequired(0, CamMemoryPlan::BUF_STAMP, &with));
            EXPECT_EQ(with - without, c.planned ? 200u * 50 * 3 : 0u);

            ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, CamMemoryPlan::BUF_STAMP), 0);
            EXPECT_EQ(app.DateStamp().m_dibStamp.hBitmap != nullptr, c.planned);
            if (c.planned) {
                ce::BITMAP info{};
                ASSERT_NE(ce::GetObject(app.DateStamp().m_dibStamp.hBitmap, sizeof info, &info), 0);
                EXPECT_EQ(info.bmWidth, 200);
                EXPECT_EQ(info.bmHeight, 50);
                EXPECT_EQ(info.bmBitsPixel, 24);
                // A new bitmap must be black, because zero pixels are the ones a blend leaves out.
                EXPECT_TRUE(std::all_of(static_cast<const BYTE*>(app.DateStamp().m_dibStamp.pBits),
                                        static_cast<const BYTE*>(app.DateStamp().m_dibStamp.pBits) + 200 * 50 * 3,
                                        [](BYTE b) { return b == 0; }));
            }
            // Without the bit the bitmap stays as it is; with it, it goes first.
            ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0), 0);
            EXPECT_EQ(app.DateStamp().m_dibStamp.hBitmap != nullptr, c.planned);
            // Video takes no stamp, so preparing with the bit frees the bitmap and makes no new
            // one. This also means that the next case starts without a bitmap.
            app.Settings().m_profiles[0].dwKind = CAPTYPE_VIDEO;
            ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, CamMemoryPlan::BUF_STAMP), 0);
            EXPECT_EQ(app.DateStamp().m_dibStamp.hBitmap, nullptr);
        }
        app.MemoryPlan().m_arena.Release();
    });
    // The planned size is also written to the debug output, in decimal.
    EXPECT_NE(DebugText().find("nbmpDating : 30000"), std::string::npos);
}

}  // namespace
}  // namespace camera::test
