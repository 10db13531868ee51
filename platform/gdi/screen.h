// The phone's screen: a 480 x 800 RGB565 surface (800 x 480 with the display turned) that the
// windows paint into, over the camera driver's preview layer, with the display processor's
// overlay surfaces blended on top.
//
// What a person sees, pixel by pixel: the surface's pixel; where that is the key colour
// RGB(0, 8, 0) (RGB565 0x0040), the preview layer's pixel (black where the layer has none);
// then each overlay surface in the order of its number, leaving out its own key colour, mixed in
// with its alpha (0 transparent, 256 opaque).
//
// Window DCs: Screen::DCProvider() gives the windows their DCs on the surface (Windows::
// SetDCProvider); GetDC(nullptr) is the whole screen. The surface's pixels are also the frame
// buffer (ExtEscape GETRAWFRAMEBUFFER or GETGXINFO on a screen or window DC, and GAPI).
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

    // Where the size comes from (the windows' display orientation); 480 x 800 until set. When it
    // changes, the surface takes the new size (its pixels start black) at the next DC, frame or
    // picture.
    void FollowSize(std::function<SIZE()> size);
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

    // The composed screen, Size().cx x Size().cy RGB565 pixels, rows top-down.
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

    // The frame buffer: the surface's pixels, which stay where they are for the life of the
    // screen (a turned display only changes their shape).
    struct FrameBuffer {
        WORD* pixels = nullptr;
        LONG width = 0;
        LONG height = 0;
        LONG stride = 0;  // bytes a row
    };
    FrameBuffer GetFrameBuffer();

    // The windows' DCs on this screen.
    std::shared_ptr<WindowDCProvider> DCProvider();
    // The surface itself (a stock bitmap of the Gdi: RGB565, top-down).
    HBITMAP Surface() const { return surface_; }

private:
    SIZE Sync();

    Gdi& gdi_;
    HBITMAP surface_ = nullptr;
    std::shared_ptr<WindowDCProvider> provider_;

    mutable std::mutex mutex_;
    std::function<SIZE()> size_;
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
