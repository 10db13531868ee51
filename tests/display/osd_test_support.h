// Controls on a fresh phone: an owner window that records its WM_COMMANDs and paints, a manager
// stand-in that hands out pictures and records the commands a control sends to its label, palette
// strips made in memory, and a small draw context whose pixels a test reads back or compares with
// a golden PNG (CAM_UPDATE_GOLDEN=1 writes the PNGs instead).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/osd_bar.h"
#include "display/osd_icon.h"
#include "display/osd_object.h"
#include "display/osd_text.h"
#include "foundation/cam_image.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/png_picture.h"

// Readable rectangles in failures.
inline void PrintTo(const CamRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace osd_test {

using ce::COLORREF;
using ce::WORD;

// A command as FakeHost saw it, comparable so that a test can check the whole list at once. The
// fourth argument of SendCommand is not kept.
struct SentCommand {
    int id, command, a;
    bool operator==(const SentCommand&) const = default;
};

// What the manager does for its controls.
class FakeHost : public CZuOSDControlHost {
public:
    bool GetImage(const CamDibBitmap** picture, ce::UINT id) override {
        // Counted before the lookup, so requests for unknown ids are counted too.
        ++requests[id];
        const auto it = pictures.find(id);
        *picture = it == pictures.end() ? nullptr : it->second;
        return *picture != nullptr;
    }
    int SendCommand(int id, int command, int a, std::intptr_t) override {
        sent.push_back({id, command, a});
        return 0;
    }
    // The pictures are borrowed: the test that puts one in has to keep it alive while controls may
    // use it. An id that is not in the map makes GetImage return false with a null picture.
    std::map<ce::UINT, const CamDibBitmap*> pictures;
    std::map<ce::UINT, int> requests;
    std::vector<SentCommand> sent;
};

// A palette strip of `frames` frames of w x h: pixel(frame, x, y) gives the palette index.
inline std::unique_ptr<CamDibBitmap> MakeStrip(int frames, int w, int h, const std::vector<COLORREF>& colours,
                                               int transparent,
                                               const std::function<int(int frame, int x, int y)>& pixel) {
    auto strip = std::make_unique<CamDibBitmap>();
    strip->Create(frames * w, h, 1, false);
    // Fills the palette from entry 0 on, splitting each 0x00BBGGRR value into its channels.
    // Entries past the given colours are not set here.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        strip->m_pPalette->palPalEntry[i] = {ce::GetRValue(colours[i]), ce::GetGValue(colours[i]),
                                             ce::GetBValue(colours[i]), 0};
    }
    strip->m_nTransparent = transparent;
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The frames lie side by side in each row. In a strip of 3-wide frames, column 1
                // of frame 2 is at 2 * 3 + 1 = 7. Rows are Stride() bytes apart, which may be more
                // than the width, and an index is cut to 8 bits.
                strip->m_pBits[y * strip->Stride() + f * w + x] = static_cast<BYTE>(pixel(f, x, y));
            }
        }
    }
    return strip;
}

inline CZuOSDCommonRecord Common(std::int32_t type, int id, std::uint32_t style, int w, int h, int x, int y,
                                 COLORREF key = 0x000800) {
    // Fields that are not set below stay zero.
    CZuOSDCommonRecord record{};
    record.type = type;
    record.id = id;
    record.style = style;
    // The default 0x000800 becomes 0x0040 in RGB565, the same pixel that Canvas::AddOverlay fills
    // its overlay with.
    record.key = key;
    record.width = w;
    record.height = h;
    record.x0 = x;
    record.y0 = y;
    record.x1 = x + 100;  // the other variants sit apart, so that a wrong pick shows
    record.y1 = y + 200;
    record.x2 = x + 200;
    record.y2 = y + 400;
    // The zeroed record would otherwise describe a hidden control.
    record.visible = 1;
    return record;
}

inline CZuOSDIconRecord IconRecord(ce::UINT imageId, int frames, int load = 1) {
    // Filled by position, so the values have to follow the order of the fields in
    // CZuOSDIconRecord.
    return {imageId, 1, frames, 0, 0, 0xFFFFFFFF, 0, load};
}

// A platform-font text record in the fixed test face: every character advances `advance`.
inline CZuOSDTextRecord FixedTextRecord(int height, int advance, COLORREF colour, const ce::WCHAR* text) {
    // The bitmap font's fields stay zero, which leaves the platform font. The text may be null;
    // the tests use that for an empty one.
    CZuOSDTextRecord record{};
    record.fontWidth = advance;
    record.fontHeight = height;
    record.fontWeight = ce::FW_NORMAL;
    record.face = u"CeTestFixed";
    record.textColor = colour;
    record.text = text;
    return record;
}

// A top-down RGB565 section, in its own memory DC unless it is to be selected elsewhere.
class Surface {
public:
    Surface(int width, int height, WORD fill = 0, bool withDC = true) : width_(width), height_(height) {
        // BI_BITFIELDS expects the three channel masks right behind the header, and a plain
        // BITMAPINFO has room for just one colour entry. The negative height makes the section
        // top-down, so row 0 is the top row.
        struct {
            ce::BITMAPINFOHEADER header;
            ce::DWORD masks[3];
        } info{{sizeof(ce::BITMAPINFOHEADER), width, -height, 1, 16, ce::BI_BITFIELDS, 0, 0, 0, 3, 0},
               {0xF800, 0x07E0, 0x001F}};
        void* bits = nullptr;
        bitmap_ = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&info), ce::DIB_RGB_COLORS,
                                       &bits, nullptr, 0);
        bits_ = static_cast<WORD*>(bits);
        // Counted in pixels, since bits_ points to WORDs. DIB rows are padded to 4 bytes: a width
        // of 3 takes 6 bytes, padded to 8, which gives a stride of 4.
        stride_ = (width * 2 + 3) / 4 * 2;
        // A bitmap can be selected into only one DC at a time, so a surface that is to be selected
        // elsewhere must not be held by a DC of its own.
        if (withDC) {
            dc_ = ce::CreateCompatibleDC(nullptr);
            old_ = ce::SelectObject(dc_, bitmap_);
        }
        // At uses bits_ and stride_, so the fill has to come after both are set.
        Fill(fill);
    }
    ~Surface() {
        if (dc_) {
            // The section has to leave the DC before it is deleted, because GDI does not delete a
            // bitmap that is still selected.
            ce::SelectObject(dc_, old_);
            ce::DeleteDC(dc_);
        }
        ce::DeleteObject(bitmap_);
    }
    // The object owns a DC and a bitmap, and a copy would free both a second time.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    void Fill(WORD pixel) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) At(x, y) = pixel;
    }
    // Gives direct access to the section's memory, without a range check.
    WORD& At(int x, int y) { return bits_[y * stride_ + x]; }
    ce::HDC dc() const { return dc_; }
    ce::HBITMAP bitmap() const { return bitmap_; }
    WORD* bits() const { return bits_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }

    // Rows of characters by the legend, '?' for a pixel it lacks.
    std::string Picture(const std::map<WORD, char>& legend, ce::RECT area = {0, 0, 0, 0}) {
        // A right edge of 0 stands for the whole surface, so the default argument needs no size.
        if (area.right == 0) area = {0, 0, width_, height_};
        std::string out;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                const auto it = legend.find(At(x, y));
                out += it == legend.end() ? '?' : it->second;
            }
            // Each row takes one character more than the area is wide. Tests that index into the
            // string rely on it: on a 12-wide canvas, row 1 starts at 13.
            out += '\n';
        }
        return out;
    }

private:
    int width_, height_;
    ce::HBITMAP bitmap_ = nullptr;
    WORD* bits_ = nullptr;
    // In pixels, padding included.
    int stride_ = 0;
    // Null for a surface made without a DC.
    ce::HDC dc_ = nullptr;
    ce::HGDIOBJ old_ = nullptr;
};

// The compose bitmap, an optional overlay and the two scratch images, small enough to look at.
struct Canvas {
    Canvas(int width, int height, int scratchWidth = 64, int scratchHeight = 48)
        : target(width, height), scratch(scratchWidth, scratchHeight, 0, false),
          turned(scratchHeight, scratchWidth, 0, false),
          clip(0, 0, width, height) {
        // The context holds plain pointers and handles into this canvas, so it must not be used
        // after the canvas is gone. Surface cannot be copied and so neither can Canvas, which
        // keeps pClip pointing at its own clip. The turned image has the sides of the scratch
        // image swapped, 48 x 64 by default.
        context.hdcTarget = target.dc();
        context.pClip = &clip;
        context.hScratch = scratch.bitmap();
        context.pScratchBits = scratch.bits();
        context.hTurned = turned.bitmap();
        context.pTurnedBits = turned.bits();
    }
    void AddOverlay() {
        // The overlay starts out filled with the key colour that Common gives a control by
        // default, so it begins as fully transparent for such controls.
        overlay = std::make_unique<Surface>(target.width(), target.height(), ce::Rgb565(0x000800));
        context.hdcOverlay = overlay->dc();
    }
    Surface target;
    Surface scratch;
    Surface turned;
    std::unique_ptr<Surface> overlay;
    CamRect clip;
    CZuOSDDrawContext context;
};

inline std::filesystem::path GoldenPath(const std::string& name) {
    // CAM_DISPLAY_GOLDEN names the folder that holds the golden pictures.
    return std::filesystem::path(CAM_DISPLAY_GOLDEN) / (name + ".png");
}

inline bool WritePng(const std::filesystem::path& file, Surface& surface) {
    std::vector<unsigned char> rgb;
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            // Widens each pixel to 8 bits a channel with ColorOf565. ExpectGolden uses the same
            // conversion, so a picture written here compares equal when it is read back.
            const COLORREF c = ce::ColorOf565(surface.At(x, y));
            rgb.push_back(ce::GetRValue(c));
            rgb.push_back(ce::GetGValue(c));
            rgb.push_back(ce::GetBValue(c));
        }
    }
    // The simplified libpng interface needs the structure zeroed and its version set before the
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(surface.width());
    image.height = static_cast<png_uint_32>(surface.height());
    image.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that the rows are packed without gaps, as the loop above
    // built them.
    return png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// The surface against its golden PNG, pixel by pixel.
inline void ExpectGolden(const std::string& name, Surface& surface) {
    const std::filesystem::path file = GoldenPath(name);
    // It is enough that the variable is set, whatever its value. The picture is then written and
    // nothing is compared.
    if (std::getenv("CAM_UPDATE_GOLDEN")) {
        ASSERT_TRUE(WritePng(file, surface)) << file;
        return;
    }
    ce::test::PngPicture golden;
    ASSERT_TRUE(ce::test::ReadPng(file, golden)) << "no golden picture " << file << " (CAM_UPDATE_GOLDEN=1)";
    // The sizes are checked first, because the loop below reads the golden picture by the
    // surface's coordinates. A failed assertion ends this function but not the calling test.
    ASSERT_EQ(golden.width, surface.width());
    ASSERT_EQ(golden.height, surface.height());
    int wrong = 0;
    std::string first;
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            if (golden.At(x, y) == ce::ColorOf565(surface.At(x, y))) continue;
            // The loop goes on after the first difference, so that the message can give the total
            // as well as the first place.
            if (wrong++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    EXPECT_EQ(wrong, 0) << name << ": pixels differ from the golden picture, first at " << first;
}

// A phone with an owner window (480 x 800, recording what it gets) and a manager stand-in.
class OsdTest : public ce::test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        owner = ce::test::MakeWindow(&behaviour, ce::WS_VISIBLE | ce::WS_POPUP, {0, 0, 480, 800});
        ASSERT_NE(owner, nullptr);
        // Messages from creating the window are handled and forgotten before the recorder is
        // installed, so a test sees only what its own controls cause.
        ce::test::PumpAll();
        behaviour.Clear();
        behaviour.on = [this](ce::HWND hwnd, ce::UINT message, ce::WPARAM, ce::LPARAM) -> std::optional<ce::LRESULT> {
            // An empty result marks the message as not handled here; just WM_PAINT is answered.
            if (message != ce::WM_PAINT) return std::nullopt;
            ce::PAINTSTRUCT paint{};
            // BeginPaint validates the update region. Without it the window would keep receiving
            // WM_PAINT for the same area.
            ce::BeginPaint(hwnd, &paint);
            painted.push_back(CamRect(paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                                      paint.rcPaint.bottom));
            ce::EndPaint(hwnd, &paint);
            return 0;
        };
    }

    // The wParams of the WM_COMMANDs the owner got, and forgets them.
    std::vector<ce::WPARAM> TakeCommands() {
        std::vector<ce::WPARAM> out;
        for (const auto& received : behaviour.Of(ce::WM_COMMAND)) {
            // Each control is expected to name the owner window in lParam.
            EXPECT_EQ(received.lParam, reinterpret_cast<ce::LPARAM>(owner));
            out.push_back(received.wParam);
        }
        // Drops the other recorded messages too, not just the WM_COMMANDs.
        behaviour.Clear();
        return out;
    }
    // The rectangles painted since the last call.
    std::vector<CamRect> TakePaints() {
        std::vector<CamRect> out;
        // The swap hands the list over and leaves painted empty for the next call.
        out.swap(painted);
        return out;
    }

    template <class Control, class Record>
    std::unique_ptr<Control> Make(const CZuOSDCommonRecord& common, const Record& record, bool withOwner = true) {
        auto control = std::make_unique<Control>();
        const CamRect size(0, 0, common.width, common.height);
        // A failed Init is reported, but the control is returned all the same. A test that expects
        // Init to fail therefore builds its control itself.
        EXPECT_TRUE(control->Init(withOwner ? owner : nullptr, size, common, record, &host));
        // The same size as the owner window.
        control->SetScreenSize(480, 800);
        return control;
    }

    // Given to the window by address in SetUp, so it has to outlive the messages the window
    // receives.
    ce::test::Behaviour behaviour;
    ce::HWND owner = nullptr;
    FakeHost host;
    std::vector<CamRect> painted;
};

}  // namespace osd_test
