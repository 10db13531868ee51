// The display processor, `Gantrel.dll`, as the camera and the library both declare it: the
// record an overlay surface is described by and the exports that take it.
#pragma once

#include <cstddef>

#include "platform/types.h"

// The phone's order and widths; the pixel pointer at native width (36 bytes on the phone, where
// it is 32-bit).
#pragma pack(push, 4)
struct CZuMDPSurfaceDesc {
    ce::DWORD m_dwSize;     // sizeof(CZuMDPSurfaceDesc)
    ce::DWORD m_dwSurface;  // surface number, 9 for the overlay
    ce::DWORD m_dwWidth;
    ce::DWORD m_dwHeight;
    ce::DWORD m_dwColorKey;  // RGB565 in the low 16 bits
    ce::DWORD m_dwAlpha;     // 0 to 256 (opaque)
    ce::DWORD m_dwBufferSize;  // width x height x 2
    void* m_pBits;
    ce::DWORD m_dwReserved;
};
#pragma pack(pop)
static_assert(offsetof(CZuMDPSurfaceDesc, m_dwAlpha) == 20 && offsetof(CZuMDPSurfaceDesc, m_pBits) == 28);
static_assert(sizeof(CZuMDPSurfaceDesc) == 32 + sizeof(void*));

// The surface library's exports.
using MDP_InitFn = int (*)(ce::DWORD* service);
using MDP_CreateSurfaceFn = int (*)(ce::DWORD service, ce::DWORD* surface, const CZuMDPSurfaceDesc* desc,
                                    ce::DWORD bytes);
using MDP_DrawSurfaceFn = int (*)(ce::DWORD service, ce::DWORD surface, const CZuMDPSurfaceDesc* desc);
using MDP_DestroySurfaceFn = int (*)(ce::DWORD service, ce::DWORD surface);
using MDP_DeinitFn = int (*)(ce::DWORD service);
