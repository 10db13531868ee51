// The phone's screen: a portrait 480 x 800 RGB565 panel that the windows paint into, over the
// camera driver's preview layer, with the display processor's overlay surfaces blended on top.
//
// What a person sees, pixel by pixel: the panel's pixel; where that is the key colour
// RGB(0, 8, 0) (RGB565 0x0040), the preview layer's pixel (black where the layer has none);
// then each overlay surface in the order of its number, leaving out its own key colour, mixed in
// with its alpha (0 transparent, 256 opaque). The preview layer and the overlays lie in the
// panel's own portrait coordinates whatever the display's orientation.
//
// Window DCs: Screen::DCProvider() gives the windows their DCs on the screen (Windows::
// SetDCProvider); GetDC(nullptr) is the whole screen. The panel's pixels are the frame buffer
// (ExtEscape GETRAWFRAMEBUFFER or GETGXINFO on a screen or window DC, and GAPI): portrait, 960
// bytes a row, in every orientation, as a display driver hands out its panel's memory.
//
// A turned display (90, 180 or 270 degrees) turns what the windows draw, not the panel: their
// DCs draw into a view of the screen's turned shape, which is kept in step with the panel at
// every DC taken or given back and every picture. Between two such steps a pixel changed
// through the frame buffer wins over one drawn through a DC (a program paints its frame buffer
// inside its own paint, after the window's background was erased). The view maps to the panel
// as the programs turn their rectangles: at 90 degrees the screen's (x, y) is the panel's
// (y, 799 - x), at 270 degrees (479 - y, x), at 180 degrees (479 - x, 799 - y).
#pragma once

#include <filesystem>
#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi/gdi_service.h"
#include "platform/types.h"
#include "platform/window/windows.h"

namespace ce {

class WindowDCProvider;

inline constexpr COLORREF kScreenKeyColor = RGB(0, 8, 0);
inline constexpr WORD kScreenKey565 = 0x0040;
static_assert(Rgb565(kScreenKeyColor) == kScreenKey565);

inline constexpr int kOverlayOpaque = 256;

// A picture the display processor shows over the screen.
struct OverlaySurface {
    LONG x = 0;  // its top-left corner on the screen
    LONG y = 0;
    LONG width = 0;
    LONG height = 0;
    std::vector<WORD> pixels;  // RGB565, width x height, rows top-down
    bool keyed = false;        // pixels equal to key are left out
    WORD key = kScreenKey565;
    int alpha = kOverlayOpaque;  // 0 to 256
};

class Screen {
public:
    explicit Screen(Gdi& gdi);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Where the display's orientation (DMDO_*) comes from; upright until set. A change takes effect
    // at the next DC, frame or picture: the windows' view takes the turned shape, showing the
    // panel's pixels turned.
    void FollowOrientation(std::function<DWORD()> orientation);
    // The screen as the windows see it: 480 x 800, or 800 x 480 at 90 and 270 degrees.
    SIZE Size();

    // The preview layer: a copy of width x height RGB565 pixels (stride pixels a row) with its
    // top-left at (x, y) on the screen; it shows only through key-colour pixels of the surface.
    void SetPreview(LONG x, LONG y, LONG width, LONG height, const WORD* pixels, LONG stride);
    void ClearPreview();
    bool HasPreview() const;

    // Overlay surfaces by number; a number set again is replaced. False for a surface whose
    // pixels do not match its size or whose alpha is outside 0 to 256.
    bool SetOverlay(int number, OverlaySurface surface);
    bool SetOverlayAlpha(int number, int alpha);
    bool RemoveOverlay(int number);
    std::vector<int> OverlayNumbers() const;

    // The composed screen as a person holding the phone the display's way sees it, Size().cx x
    // Size().cy RGB565 pixels, rows top-down.
    std::vector<WORD> Compose();
    // The composed screen as an 8-bit RGB PNG; false with a reason on failure.
    bool WritePng(const std::filesystem::path& file, std::string* error = nullptr);

    // Which frame-buffer escapes the display driver answers (both unless set).
    struct FrameBufferEscapes {
        bool raw = true;     // GETRAWFRAMEBUFFER
        bool gxInfo = true;  // GETGXINFO
    };
    void SetFrameBufferEscapes(FrameBufferEscapes escapes);
    FrameBufferEscapes GetFrameBufferEscapes() const;
    // The frame-buffer escapes asked of the screen's DCs (QUERYESCSUPPORT left out), in order.
    void RecordEscape(int escape);
    std::vector<int> EscapesAsked() const;

    // The frame buffer: the panel's pixels, 480 x 800, which stay where they are for the life of
    // the screen.
    struct FrameBuffer {
        WORD* pixels = nullptr;
        LONG width = 0;
        LONG height = 0;
        LONG stride = 0;  // bytes a row
    };
    FrameBuffer GetFrameBuffer();

    // The windows' DCs on this screen.
    std::shared_ptr<WindowDCProvider> DCProvider();
    // What the windows' DCs draw into now (a stock bitmap of the Gdi: RGB565, top-down): the
    // panel itself while upright, else the turned view.
    HBITMAP Surface();

private:
    // Brings the orientation and the view in step with the panel; the orientation in force.
    DWORD Sync();
    void MergeLocked(gdi::Bitmap& panel, gdi::Bitmap& view);

    Gdi& gdi_;
    HBITMAP surface_ = nullptr;  // the panel
    HBITMAP view_ = nullptr;     // the windows' turned view
    std::shared_ptr<WindowDCProvider> provider_;
    // Guarded by the Gdi's lock: the orientation in force and the panel as of the last step.
    DWORD orientation_ = DMDO_0;
    std::vector<WORD> base_;

    mutable std::mutex mutex_;
    std::function<DWORD()> orientation_source_;
    struct Preview {
        LONG x = 0, y = 0, width = 0, height = 0;
        std::vector<WORD> pixels;
    };
    std::unique_ptr<Preview> preview_;
    std::map<int, OverlaySurface> overlays_;
    std::atomic<bool> rawEscape_{true};
    std::atomic<bool> gxInfoEscape_{true};
    mutable std::mutex escapesMutex_;
    std::vector<int> escapesAsked_;
};

}  // namespace ce
