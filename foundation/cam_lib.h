// The foundation library's state, one for each process, filled by CamLibInit.
#pragma once

#include "platform/types.h"

struct CamLibGlobals {
    static constexpr ce::DWORD kNoTlsSlot = 0xFFFFFFFF;

    ce::HINSTANCE instance = nullptr;   // the program module
    ce::HINSTANCE resources = nullptr;  // where CamString::LoadString and the error texts come from
    ce::WCHAR caption[260] = {};        // message-box caption
    ce::DWORD tlsSlot = kNoTlsSlot;     // kNoTlsSlot while none is allocated
};

// The calling process's state (a process global, so two instances of a program never share
// it). Its slot is freed when the process ends.
CamLibGlobals& CamLib();

// Back to the state before CamLibInit (its slot freed), so a test can initialise the library
// again.
void CamLibReset();
