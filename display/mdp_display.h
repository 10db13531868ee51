// The overlay: a 16-bit bitmap that the display processor ("Gantrel.dll", reached by name)
// blends over the screen with a colour key and a global alpha, and the record it is described
// by. Every step reports false and leaves the object where it can be tried again; the
// library's negative results are logged with their value.
#pragma once

#include "device/exports/display_processor_api.h"
#include "platform/gdi.h"
#include "platform/modules.h"
#include "platform/types.h"
#include "platform/window.h"

inline constexpr int kOverlaySurface = 9;
inline constexpr int kOverlaySurfaceAlt = 10;
inline constexpr int kOverlayWidth = 480;
inline constexpr int kOverlayHeight = 800;
inline constexpr ce::COLORREF kOverlayKey = ce::RGB(0, 8, 0);
inline constexpr int kOverlayAlpha = 144;
inline constexpr int kMDPOpaque = 256;

class CMDPDisplay {
public:
    CMDPDisplay() { InitFields(); }
    ~CMDPDisplay();
    CMDPDisplay(const CMDPDisplay&) = delete;
    CMDPDisplay& operator=(const CMDPDisplay&) = delete;

    // --- what the application calls ---
    void InitFields();
    bool OpenService();
    // The 480 x 800 16-bit overlay bitmap.
    bool CreateBackBuffer();
    // Surface 9, keyed with RGB(0, 8, 0), alpha 144; fill keys the whole bitmap first.
    bool CreateOverlay(ce::HWND window, bool fill);
    // Surfaces 9 and 10 draw the overlay with that alpha; other numbers draw nothing (false).
    bool DrawOverlay(int surface, int alpha);
    // This object for 9, else null.
    CMDPDisplay* GetSurface(int surface);
    int DestroyOverlay();
    int FreeBackBuffer();
    void Close();

    // --- the work ---
    bool InitService();
    // All three non-zero; 15 bits are kept as 16. The new top-down DIB is not cleared.
    bool CreateBitmap(int width, int height, int bitsPerPixel);
    bool CreateSurface(int surface, ce::COLORREF key, bool useAlpha, int alpha, bool fill, ce::HDC dc);
    bool Draw(int alpha);
    bool DestroySurface();
    void* GetBits() const { return m_pBits; }
    void FreeBitmap();
    // Also lets the library go.
    void CloseService();
    void Release();

    ce::HBITMAP Bitmap() const { return m_hBitmap; }
    bool IsCreated() const { return m_bCreated != 0; }
    ce::DWORD Service() const { return m_hService; }

    CZuMDPSurfaceDesc m_Desc;
    ce::DWORD m_hService;
    ce::DWORD m_dwSurfaceId;
    ce::HBITMAP m_hBitmap;
    void* m_pBits;
    int m_nExtraPixels;
    int m_nWidth;
    int m_nHeight;
    int m_nBitsPerPixel;
    ce::DWORD m_bCreated;

private:
    // Loads the library and its exports while a service is open; false when either is missing.
    bool Bind();
    void Unbind();

    ce::HMODULE m_hLibrary = nullptr;
    MDP_InitFn m_pfnInit = nullptr;
    MDP_CreateSurfaceFn m_pfnCreateSurface = nullptr;
    MDP_DrawSurfaceFn m_pfnDrawSurface = nullptr;
    MDP_DestroySurfaceFn m_pfnDestroySurface = nullptr;
    MDP_DeinitFn m_pfnDeinit = nullptr;
};
