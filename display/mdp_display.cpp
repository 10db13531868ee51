#include "display/mdp_display.h"

#include <cstring>

#include "foundation/cam_dib_section.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/modules.h"

namespace {

constexpr const ce::WCHAR* kLibrary = u"Gantrel.dll";
// What a missing library or export counts as: a failed call of the library.
constexpr int kNoLibrary = static_cast<int>(0x80004005u);

}  // namespace

CMDPDisplay::~CMDPDisplay() { Release(); }

void CMDPDisplay::InitFields() {
    std::memset(&m_Desc, 0, sizeof m_Desc);
    m_hService = 0;
    m_dwSurfaceId = 0;
    m_hBitmap = nullptr;
    m_pBits = nullptr;
    m_nExtraPixels = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nBitsPerPixel = 0;
    m_bCreated = 0;
}

bool CMDPDisplay::OpenService() { return InitService(); }

bool CMDPDisplay::CreateBackBuffer() { return CreateBitmap(kOverlayWidth, kOverlayHeight, 16); }

bool CMDPDisplay::CreateOverlay(ce::HWND window, bool fill) {
    ce::HDC dc = ce::GetDC(window);
    const bool created = CreateSurface(kOverlaySurface, kOverlayKey, true, kOverlayAlpha, fill, dc);
    if (dc) ce::ReleaseDC(window, dc);
    return created;
}

bool CMDPDisplay::DrawOverlay(int surface, int alpha) {
    if (surface != kOverlaySurface && surface != kOverlaySurfaceAlt) return false;
    return Draw(alpha);
}

CMDPDisplay* CMDPDisplay::GetSurface(int surface) { return surface == kOverlaySurface ? this : nullptr; }

int CMDPDisplay::DestroyOverlay() {
    DestroySurface();
    return 1;
}

int CMDPDisplay::FreeBackBuffer() {
    FreeBitmap();
    return 1;
}

void CMDPDisplay::Close() { Release(); }

bool CMDPDisplay::Bind() {
    if (m_hLibrary) return true;
    ce::HMODULE library = ce::LoadLibrary(kLibrary);
    if (!library) return false;
    if (!ce::BindProc(library, u"MDP_Init", m_pfnInit) ||
        !ce::BindProc(library, u"MDP_CreateSurface", m_pfnCreateSurface) ||
        !ce::BindProc(library, u"MDP_DrawSurface", m_pfnDrawSurface) ||
        !ce::BindProc(library, u"MDP_DestroySurface", m_pfnDestroySurface) ||
        !ce::BindProc(library, u"MDP_Deinit", m_pfnDeinit)) {
        ce::FreeLibrary(library);
        m_pfnInit = nullptr;
        m_pfnCreateSurface = nullptr;
        m_pfnDrawSurface = nullptr;
        m_pfnDestroySurface = nullptr;
        m_pfnDeinit = nullptr;
        return false;
    }
    m_hLibrary = library;
    return true;
}

void CMDPDisplay::Unbind() {
    if (!m_hLibrary) return;
    ce::FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
}

bool CMDPDisplay::InitService() {
    if (m_hService) CloseService();
    ce::DWORD service = 0;
    // The library is held while a service is open.
    const int result = Bind() ? m_pfnInit(&service) : kNoLibrary;
    if (result < 0) {
        ce::Log(u"\"[Dir-IR]: Init MDP service fail : 0x%x\"\r\n", result);
        m_hService = 0;
        Unbind();
        return false;
    }
    m_hService = service;
    return true;
}

bool CMDPDisplay::CreateBitmap(int width, int height, int bitsPerPixel) {
    if (width == 0 || height == 0 || bitsPerPixel == 0) return false;
    FreeBitmap();
    const int depth = bitsPerPixel == 15 ? 16 : bitsPerPixel;
    void* bits = nullptr;
    ce::HBITMAP bitmap = CamCreateDIBSection(width, height, bitsPerPixel, &bits);
    if (!bitmap) return false;
    const int bytesPerPixel = depth / 8 > 0 ? depth / 8 : 1;
    const int rowBytes = (width * depth + 31) / 32 * 4;
    m_hBitmap = bitmap;
    m_pBits = bits;
    m_nExtraPixels = (rowBytes - width * bytesPerPixel) / bytesPerPixel;
    m_nBitsPerPixel = depth;
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

bool CMDPDisplay::CreateSurface(int surface, ce::COLORREF key, bool useAlpha, int alpha, bool fill, ce::HDC dc) {
    if (!m_hBitmap || !m_pBits || !m_hService) return false;
    if (fill) {
        if (!dc) return false;
        // The whole bitmap: an unkeyed edge would show as dark lines under the alpha.
        ce::HDC memory = ce::CreateCompatibleDC(dc);
        if (!memory) return false;
        ce::HGDIOBJ previous = ce::SelectObject(memory, m_hBitmap);
        ce::HBRUSH brush = ce::CreateSolidBrush(key);
        const ce::RECT whole{0, 0, m_nWidth, m_nHeight};
        const bool filled = previous && brush && ce::FillRect(memory, &whole, brush) != 0;
        if (previous) ce::SelectObject(memory, previous);
        if (brush) ce::DeleteObject(brush);
        ce::DeleteDC(memory);
        if (!filled) return false;
    }
    if (m_bCreated) DestroySurface();

    const ce::DWORD bytes = static_cast<ce::DWORD>(m_nWidth) * static_cast<ce::DWORD>(m_nHeight) * 2;
    m_Desc.m_dwSize = sizeof m_Desc;
    m_Desc.m_dwSurface = static_cast<ce::DWORD>(surface);
    m_Desc.m_dwWidth = static_cast<ce::DWORD>(m_nWidth);
    m_Desc.m_dwHeight = static_cast<ce::DWORD>(m_nHeight);
    m_Desc.m_dwColorKey = ce::Rgb565(key);
    m_Desc.m_dwAlpha = static_cast<ce::DWORD>(useAlpha ? alpha : kMDPOpaque);
    m_Desc.m_dwBufferSize = bytes;
    m_Desc.m_pBits = m_pBits;
    m_Desc.m_dwReserved = 0;
    ce::DWORD id = 0;
    const int result = m_pfnCreateSurface(m_hService, &id, &m_Desc, bytes);
    if (result < 0) {
        ce::Log(u"\"[Dir-IR] : Create MDP service fail : 0x%x\"\r\n", result);
        m_dwSurfaceId = 0;
        m_bCreated = 0;
        std::memset(&m_Desc, 0, sizeof m_Desc);
        return false;
    }
    m_dwSurfaceId = id;
    m_bCreated = 1;
    return true;
}

bool CMDPDisplay::Draw(int alpha) {
    if (!m_hBitmap || !m_pBits || !m_hService || !m_bCreated) return false;
    m_Desc.m_dwAlpha = static_cast<ce::DWORD>(alpha);
    return m_pfnDrawSurface(m_hService, m_dwSurfaceId, &m_Desc) >= 0;
}

bool CMDPDisplay::DestroySurface() {
    if (!m_hService || !m_bCreated) return false;
    const int result = m_pfnDestroySurface(m_hService, m_dwSurfaceId);
    std::memset(&m_Desc, 0, sizeof m_Desc);
    m_dwSurfaceId = 0;
    m_bCreated = 0;
    return result >= 0;
}

void CMDPDisplay::FreeBitmap() {
    if (m_hBitmap) ce::DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_pBits = nullptr;
    m_nExtraPixels = 0;
}

void CMDPDisplay::CloseService() {
    if (m_hService && m_pfnDeinit) m_pfnDeinit(m_hService);
    m_hService = 0;
    Unbind();
}

void CMDPDisplay::Release() {
    DestroySurface();
    FreeBitmap();
    CloseService();
}
