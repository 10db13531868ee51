// GAPI, `gx.dll`, as the camera and the library both declare it.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

// What GAPI's GXGetDisplayProperties answers.
struct GXDisplayProperties {
    ce::DWORD cxWidth;
    ce::DWORD cyHeight;
    ce::LONG cbxPitch;
    ce::LONG cbyPitch;
    ce::LONG cBPP;
    ce::DWORD ffFormat;
};
static_assert(sizeof(GXDisplayProperties) == 24);

using GXGetDisplayPropertiesFn = GXDisplayProperties (*)();
using GXOpenDisplayFn = int (*)(ce::HWND window, ce::DWORD flags);
using GXBeginDrawFn = void* (*)();
using GXEndDrawFn = int (*)();
using GXCloseDisplayFn = int (*)();
