// The foundation library's process-wide state, filled by CamLibInit.
#pragma once

#include "platform/types.h"

struct CamLibGlobals {
    ce::HINSTANCE instance;   // the program module
    ce::HINSTANCE resources;  // where CamString::LoadString and the error texts come from
    ce::WCHAR caption[260];   // message-box caption
    ce::DWORD tlsSlot;        // 0xFFFFFFFF while none is allocated
};

CamLibGlobals& CamLib();

// Back to the state before CamLibInit, so a test can initialise the library again.
void CamLibReset();
